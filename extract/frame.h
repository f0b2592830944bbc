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

// FindOp of Op1 of entry i from column 1 (EACH's trigger, LINE's and
// LAST's text), asked once per line for entries with the same text.
inline int64_t FindLineTest(const Frame& f, std::string_view line, int64_t i) {
  const Marker& m = f.marks.Of(i, 1);
  if (f.tests == nullptr || m.test < 0) return FindOp(f, line, 1, i, 1);
  LineTests::Answer& a = f.tests->answers[static_cast<size_t>(m.test)];
  if (a.data != line.data() || a.size != line.size() ||
      a.epoch != f.tests->epoch || a.folded != f.folded) {
    a = {line.data(), line.size(), f.tests->epoch, f.folded,
         FindOp(f, line, 1, i, 1)};
  }
  return a.at;
}

// The markers of one entry and the case rule, read once by a command that
// searches several times.
struct EntryMarks {
  EntryMarks(const Frame& f, int64_t i)
      : m(&f.marks.Of(i, 1)), folded(f.folded) {}
  // FindOp of operand k.
  [[gnu::always_inline]] int64_t Find(int k, std::string_view line,
                                      int64_t start) const {
    return FindMarker(m[k - 1], folded, line, start);
  }
  int64_t Size(int k) const { return m[k - 1].size; }
  const Marker* m;
  bool folded;
};

// The length of the text of operand k of entry i (0 when absent).
inline int64_t OpLen(const Frame& f, int64_t i, int k) {
  return f.marks.Of(i, k).size;
}

// Stores the result of entry i.
inline void SetLast(Frame& f, int64_t i, std::string_view text) {
  f.Text[static_cast<size_t>(i)] = text;
}

}  // namespace lorvex
