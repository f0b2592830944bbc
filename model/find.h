// Fast literal byte search, the inner loop of every text search of a scan.
#pragma once

#include <cstddef>

namespace lorvex {

// The first occurrence of needle[0, m) in hay[0, n), or nullptr. An empty
// needle is found at hay.
const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m);

// The same with hay read upper-cased (a-z as A-Z): upper is a needle in
// which no byte is a-z.
const char* FindBytesFolded(const char* hay, size_t n, const char* upper,
                            size_t m);

// The first byte of hay[0, n) that is a or b, or nullptr.
const char* FindEither(const char* hay, size_t n, char a, char b);

// The last byte of hay[0, n) that is a or b, or nullptr.
const char* FindLastEither(const char* hay, size_t n, char a, char b);

// Whether any byte of p[0, n) is one of a, b, c, d.
bool HoldsAnyOf(const char* p, size_t n, char a, char b, char c, char d);

}  // namespace lorvex
