// Byte-string helpers shared by every subsystem. Texts are byte strings;
// columns are 1-based. To trim removes spaces (byte 32) only; to upper-case
// maps a-z onto A-Z only.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/find.h"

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

// Whether a and b hold the same bytes: a short text (the usual key, name or
// pattern) is compared a word at a time without a library call.
[[gnu::always_inline]] inline bool SameShortText(std::string_view a,
                                                 std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (n >= 8) {
    if (n > 64) return a == b;
    uint64_t x, y;
    for (size_t k = 0; k + 8 < n; k += 8) {
      std::memcpy(&x, p + k, 8);
      std::memcpy(&y, q + k, 8);
      if (x != y) return false;
    }
    std::memcpy(&x, p + n - 8, 8);
    std::memcpy(&y, q + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    uint32_t x, y, u, w;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, q, 4);
    std::memcpy(&u, p + n - 4, 4);
    std::memcpy(&w, q + n - 4, 4);
    return x == y && u == w;
  }
  // Three tests that may overlap cover 1 to 3 bytes.
  return n == 0 ||
         (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// A hash of a short text (a key or a field's input) by its size and its
// first and last bytes, well mixed in the high bits: a cache of a few
// hundred slots takes its top byte.
[[gnu::always_inline]] inline uint64_t ShortTextHash(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + n - 8, 8);
  } else if (n >= 4) {
    uint32_t x, y;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    a = static_cast<unsigned char>(p[0]) |
        uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
        uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
  }
  return ((a * 0x9E3779B97F4A7C15u) ^ (b + n)) * 0xC2B2AE3D27D4EB4Fu;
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

// What the tokenizer met while cutting one token, for a reader that explains
// a routine line: the token is the same as NextToken's.
struct TokenCut {
  bool quoted = false;    // it was cut from between quotes
  bool unclosed = false;  // its quote was never closed: it ran to the line end
  char quote = 0;         // the quote character, when quoted
  std::string before;     // text before the opening quote, dropped
  std::string after;      // text after the closing quote up to the next
                          // comma, dropped
  bool more = false;      // another token follows, empty or not
};
// NextToken, telling cut what it met (cut may be null).
std::string NextToken(std::string_view& line, TokenCut* cut);

// "FALSE"/"0" false, "TRUE"/"1" true, else NumVal != 0. -1 true, 0 false.
int16_t ParseTruth(std::string_view upper_text);
// "DEFAULT" gives deflt; else the first i in 0..top with names[i] == text;
// else deflt. Exact comparison.
int64_t NamedIndex(std::string_view text, const std::vector<std::string>& names,
                   int64_t top, int64_t deflt);

// The columns of a search with find (FindBytes or FindBytesFolded): the
// first occurrence of needle in text at or after column start, 0 when none.
// Empty text: 0. Empty needle: start when start <= length. A start below 1
// counts as 1.
template <typename FindFn>
inline int64_t SearchColumns(std::string_view text, int64_t start,
                             std::string_view needle, FindFn find) {
  const int64_t len = static_cast<int64_t>(text.size());
  if (len == 0) return 0;
  if (start < 1) start = 1;
  if (start > len) return 0;
  if (needle.empty()) return start;
  if (static_cast<int64_t>(needle.size()) > len - start + 1) return 0;
  const char* base = text.data();
  const char* hit =
      find(base + (start - 1), static_cast<size_t>(len - start + 1),
           needle.data(), needle.size());
  if (!hit) return 0;
  return hit - base + 1;
}

// Column of the first occurrence of needle in text (plain bytes).
inline int64_t Search(std::string_view text, int64_t start,
                      std::string_view needle) {
  return SearchColumns(text, start, needle, FindBytes);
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

// A source line. The text is the line's own, or borrowed: bytes that belong
// to someone else (the reader's buffer), which the owner must make the
// line's own (Own) before it changes them.
class LineText {
 public:
  void Assign(std::string_view s) {
    text_.assign(s);
    borrowed_ = false;
  }
  void Borrow(std::string_view s) {
    view_ = s;
    borrowed_ = true;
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
  }
  std::string& MutableText() {
    borrowed_ = false;
    return text_;
  }
  std::string_view Text() const {
    return borrowed_ ? view_ : std::string_view(text_);
  }
  int64_t Length() const { return static_cast<int64_t>(Text().size()); }

 private:
  std::string text_;
  std::string_view view_;
  bool borrowed_ = false;
};

}  // namespace lorvex
