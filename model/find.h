// Fast literal byte search, the inner loop of every text search of a scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether any byte of p[0, n) is one of a, b, c, d. Inline: it checks every
// CSV field, most of them a few bytes long.
inline bool HoldsAnyOf(const char* p, size_t n, char a, char b, char c, char d) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
        _mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)));
    if (_mm_movemask_epi8(hit) != 0) return true;
  }
#endif
  // Eight bytes at a time: a byte of x ^ (c * 0x01..01) is zero where x
  // holds c, and the classic zero-byte test finds one.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const uint64_t ba = kOnes * static_cast<unsigned char>(a);
  const uint64_t bb = kOnes * static_cast<unsigned char>(b);
  const uint64_t bc = kOnes * static_cast<unsigned char>(c);
  const uint64_t bd = kOnes * static_cast<unsigned char>(d);
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (zero_byte(x ^ ba) | zero_byte(x ^ bb) | zero_byte(x ^ bc) |
        zero_byte(x ^ bd)) {
      return true;
    }
  }
  bool any = false;
  for (; i < n; ++i) {
    const char x = p[i];
    any |= (x == a) | (x == b) | (x == c) | (x == d);
  }
  return any;
}

}  // namespace lorvex
