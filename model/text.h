// Byte-string helpers shared by every subsystem. Texts are byte strings;
// columns are 1-based. To trim removes spaces (byte 32) only; to upper-case
// maps a-z onto A-Z only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lorvex {

char UpperByte(char c);
std::string UpperCase(std::string_view s);
void UpperInPlace(std::string& s);
std::string LowerCase(std::string_view s);  // A-Z onto a-z only
std::string_view Trim(std::string_view s);  // leading and trailing spaces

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
int64_t Search(std::string_view text, int64_t start, std::string_view needle);
// At most len bytes of text from column start; empty when start is past the
// end or len <= 0. A start below 1 keeps only the columns inside the text.
std::string_view Cut(std::string_view text, int64_t start, int64_t len);

// A source line with its upper-cased copy, made at most once and only when a
// case-insensitive search asks for it.
class LineText {
 public:
  void Assign(std::string_view s) { text_.assign(s); folded_ok_ = false; }
  void Clear() { text_.clear(); folded_ok_ = false; }
  std::string& MutableText() { folded_ok_ = false; return text_; }
  std::string_view Text() const { return text_; }
  std::string_view Folded() const;  // upper-cased, cached
  int64_t Length() const { return static_cast<int64_t>(text_.size()); }

 private:
  std::string text_;
  mutable std::string folded_;
  mutable bool folded_ok_ = false;
};

// Search with the case rule: with case_sensitive 0 the line's folded copy is
// searched for needle_upper, else the text for needle.
int64_t SearchLine(const LineText& line, int64_t start, std::string_view needle,
                   std::string_view needle_upper, int16_t case_sensitive);

}  // namespace lorvex
