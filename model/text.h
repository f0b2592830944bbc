// Byte-string helpers shared by every subsystem. Texts are byte strings;
// columns are 1-based. To trim removes spaces (byte 32) only; to upper-case
// maps a-z onto A-Z only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/find.h"

namespace lorvex {

inline char UpperByte(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
std::string UpperCase(std::string_view s);
void UpperInPlace(std::string& s);
std::string LowerCase(std::string_view s);  // A-Z onto a-z only
// Leading and trailing spaces.
inline std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// The leading numeric value of s after blanks, tabs and line feeds: optional
// sign, digits, fraction, exponent; "&H" hex, "&O" or "&" + digit octal
// (letters in either case). 0 when s does not start with a number.
double NumVal(std::string_view s);
// Nearest integer, halves to even, saturating at -32768 and 32767.
int16_t ToInt16(double v);

// C-style escape decoding of option texts (\n \r \t \xHH \ooo ...). A
// backslash that is the last byte gives a backslash.
std::string DecodeCStr(std::string_view s);

// The comma and quote tokenizer of routine lines and lookup-file lines: cuts
// the next token off the front of line (quotes removed, nothing trimmed).
std::string NextToken(std::string_view& line);

// "FALSE"/"0" false, "TRUE"/"1" true, else NumVal != 0. -1 true, 0 false.
int16_t ParseTruth(std::string_view upper_text);
// "DEFAULT" gives deflt; else the first i in 0..top with names[i] == text;
// else deflt. Exact comparison.
int64_t NamedIndex(std::string_view text, const std::vector<std::string>& names,
                   int64_t top, int64_t deflt);

// Column of the first occurrence of needle in text at or after column start
// (plain bytes), 0 when none. Empty text: 0. Empty needle: start when start
// <= length. A start below 1 counts as 1.
inline int64_t Search(std::string_view text, int64_t start,
                      std::string_view needle) {
  const int64_t len = static_cast<int64_t>(text.size());
  if (len == 0) return 0;
  if (start < 1) start = 1;
  if (start > len) return 0;
  if (needle.empty()) return start;
  if (static_cast<int64_t>(needle.size()) > len - start + 1) return 0;
  const char* base = text.data();
  const char* hay = base + (start - 1);
  size_t hay_len = static_cast<size_t>(len - start + 1);
  const char* hit = FindBytes(hay, hay_len, needle.data(), needle.size());
  if (!hit) return 0;
  return hit - base + 1;
}

// At most len bytes of text from column start; empty when start is past the
// end or len <= 0. A start below 1 keeps only the columns inside the text.
inline std::string_view Cut(std::string_view text, int64_t start, int64_t len) {
  const int64_t tl = static_cast<int64_t>(text.size());
  if (len <= 0 || start > tl) return {};
  if (start < 1) {
    // Columns start..0 lie outside the text. start + len cannot overflow:
    // len is positive and start below 1.
    if (start + len <= 1) return {};
    len = start + len - 1;
    start = 1;
  }
  const int64_t avail = tl - start + 1;
  return text.substr(static_cast<size_t>(start - 1),
                     static_cast<size_t>(len < avail ? len : avail));
}

// A source line with its upper-cased copy, made at most once and only when a
// case-insensitive search asks for it. The text is the line's own, or
// borrowed: bytes that belong to someone else (the reader's buffer), which
// the owner must make the line's own (Own) before it changes them.
class LineText {
 public:
  void Assign(std::string_view s) {
    text_.assign(s);
    borrowed_ = false;
    folded_ok_ = false;
  }
  void Borrow(std::string_view s) {
    view_ = s;
    borrowed_ = true;
    folded_ok_ = false;
  }
  void Own() {
    if (!borrowed_) return;
    text_.assign(view_);
    borrowed_ = false;
  }
  bool Borrowed() const { return borrowed_; }
  void Clear() {
    text_.clear();
    borrowed_ = false;
    folded_ok_ = false;
  }
  std::string& MutableText() {
    borrowed_ = false;
    folded_ok_ = false;
    return text_;
  }
  std::string_view Text() const {
    return borrowed_ ? view_ : std::string_view(text_);
  }
  std::string_view Folded() const;  // upper-cased, cached
  int64_t Length() const { return static_cast<int64_t>(Text().size()); }

 private:
  std::string text_;
  std::string_view view_;
  bool borrowed_ = false;
  mutable std::string folded_;
  mutable bool folded_ok_ = false;
};

// Search with the case rule: with case_sensitive 0 the line's folded copy is
// searched for needle_upper, else the text for needle.
inline int64_t SearchLine(const LineText& line, int64_t start,
                          std::string_view needle,
                          std::string_view needle_upper,
                          int16_t case_sensitive) {
  if (case_sensitive) return Search(line.Text(), start, needle);
  return Search(line.Folded(), start, needle_upper);
}

}  // namespace lorvex
