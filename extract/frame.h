// Small helpers shared by the extraction commands: the marker search with the
// case rule, marker lengths and the result slot. Internal to extract/.
#pragma once

#include <cstdint>
#include <string_view>

#include "extract/extract.h"

namespace lorvex {

// The column of operand k of entry i in line at or after column start, by
// the current case rule; 0 when it is not there.
[[gnu::always_inline]] inline int64_t FindOp(const Frame& f,
                                             std::string_view line,
                                             int64_t start, int64_t i, int k) {
  return FindMarker(f.marks.Of(i, k), f.folded, line, start);
}

// The length of the text of operand k of entry i (0 when absent).
inline int64_t OpLen(const Frame& f, int64_t i, int k) {
  return f.marks.Of(i, k).size;
}

// Stores the result of entry i.
inline void SetLast(Frame& f, int64_t i, std::string_view text) {
  f.Text[static_cast<size_t>(i)] = text;
}

}  // namespace lorvex
