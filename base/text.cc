/*
 * Turns text into values: numbers, escaped strings, comma-separated tokens, truth values and
 * positions in a list of names. NextToken suits repeated calls on one line, which it shortens past
 * each token it returns. ParseTruth falls back on NumVal, and text that reads as no number or name
 * gives zero or the caller's default rather than an error. Nothing is kept between calls.
 */
#include "base/text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/find.h"

namespace lorvex {

static char LowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

void UpperInPlace(std::string& s) {
  for (char& c : s) c = UpperByte(c);
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  UpperInPlace(r);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerByte(c);
  return r;
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the longest numeric start and ignores what follows: "12abc" gives 12, and text that starts
// with no number gives 0.
double NumVal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  if (i < s.size() && s[i] == '&') {
    // "&H" hexadecimal, "&O" or "&" + digit octal.
    size_t j = i + 1;
    int base = 0;
    if (j < s.size() && (s[j] == 'H' || s[j] == 'h')) {
      base = 16, ++j;
    } else if (j < s.size() && (s[j] == 'O' || s[j] == 'o')) {
      base = 8, ++j;
    } else if (j < s.size() && IsDigit(s[j])) {
      base = 8;
    }
    if (base == 0) return 0;
    // A double does not wrap at 16 bits: "&HFFFF" gives 65535, not -1.
    double v = 0;
    for (; j < s.size(); ++j) {
      int d = HexDigit(s[j]);
      if (d < 0 || d >= base) break;
      v = v * base + d;
    }
    return v;
  }
  // Decimal: sign, digits, fraction, exponent (E or D).
  std::string num;
  // The number is copied out because strtod needs a terminated string and would also accept forms
  // this scan leaves out, such as "inf" or "0x10".
  size_t j = i;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) num += s[j++];
  bool digits = false;
  while (j < s.size() && IsDigit(s[j])) num += s[j++], digits = true;
  if (j < s.size() && s[j] == '.') {
    num += s[j++];
    while (j < s.size() && IsDigit(s[j])) num += s[j++], digits = true;
  }
  if (!digits) return 0;
  if (j < s.size() &&
      (s[j] == 'E' || s[j] == 'e' || s[j] == 'D' || s[j] == 'd')) {
    size_t k = j + 1;
    std::string exp = "e";
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) exp += s[k++];
    bool exp_digits = false;
    while (k < s.size() && IsDigit(s[k])) exp += s[k++], exp_digits = true;
    // An exponent without digits is dropped, so "12E" gives 12; D turns into e, so "1.5D3" gives
    // 1500.
    if (exp_digits) num += exp;
  }
  return std::strtod(num.c_str(), nullptr);
}

int16_t ToInt16(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= 32767.0) return 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<int16_t>(std::nearbyint(v));  // ties to even
}

std::string DecodeCStr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= n) {  // a trailing backslash stands for itself
      out += '\\';
      ++i;
      continue;
    }
    char e = LowerByte(s[i + 1]);
    switch (e) {
      case 'n':
        out += '\n';
        i += 2;
        break;
      case 'a':
        out += '\a';
        i += 2;
        break;
      case 'b':
        out += '\b';
        i += 2;
        break;
      case 'f':
        out += '\f';
        i += 2;
        break;
      case 'r':
        out += '\r';
        i += 2;
        break;
      case 't':
        out += '\t';
        i += 2;
        break;
      case 'v':
        out += '\v';
        i += 2;
        break;
      case 'x': {
        size_t j = i + 2;
        // Takes every hex digit that follows but keeps only the low 8 bits: "\x141" gives 'A', and
        // no digit at all gives a zero byte.
        unsigned v = 0;
        while (j < n && HexDigit(s[j]) >= 0)
          v = (v * 16 + HexDigit(s[j++])) & 0xFF;
        out += static_cast<char>(v);
        i = j;
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          size_t j = i + 1;
          unsigned v = 0;
          size_t digits = 0;
          // Stops after four octal digits, so "\01012" is 'A' followed by a plain '2'.
          while (j < n && digits < 4 && s[j] >= '0' && s[j] <= '7') {
            v = (v * 8 + (s[j++] - '0')) & 0xFF;
            ++digits;
          }
          out += static_cast<char>(v);
          i = j;
        } else {
          out += s[i + 1];  // \\, \', \" and every other byte
          i += 2;
        }
    }
  }
  return out;
}

std::string NextToken(std::string_view& line) { return NextToken(line, nullptr); }

// A quote may open anywhere before the comma, and the token is then only what it encloses. For ab
// "c,d" x, e the scan ends with s = 5 and p = 8: the token is c,d while " x" goes to after, and
// line becomes " e".
std::string NextToken(std::string_view& line, TokenCut* cut) {
  const size_t len = line.size();
  size_t p = 1, s = 0;  // 1-based columns
  bool single = false, dbl = false;
  while (p <= len) {
    char c = line[p - 1];
    if (c == ',' && !single && !dbl) break;
    if (c == '\'' && !dbl) {
      if (single) break;
      single = true;
      s = p + 1;
    } else if (c == '"' && !single) {
      if (dbl) break;
      dbl = true;
      s = p + 1;
    }
    ++p;
  }
  if (cut != nullptr) {
    *cut = TokenCut();
    cut->quoted = single || dbl;
    cut->unclosed = cut->quoted && p > len;
    if (cut->quoted) {
      cut->quote = single ? '\'' : '"';
      cut->before.assign(line.substr(0, s - 2));
    }
  }
  if (s == 0) s = 1;
  std::string token;
  if (s < p) token.assign(line.substr(s - 1, p - s));
  // The scan stopped at the last byte or ran past it. The flag more tells "a,", which has an empty
  // token to come, from "a", which has none.
  if (p >= len) {
    if (cut != nullptr) cut->more = p == len && line[p - 1] == ',';
    line = std::string_view();
  } else {
    size_t comma = line.find(',', p - 1);
    size_t rest = (comma == std::string_view::npos) ? p : comma + 1;  // 0-based
    if (cut != nullptr) {
      cut->more = true;
      if (comma != std::string_view::npos && comma > p) {
        cut->after.assign(line.substr(p, comma - p));
      }
    }
    line = rest >= len ? std::string_view() : line.substr(rest);
  }
  return token;
}

// The words match in capitals only: "true" goes to NumVal, reads as 0 and gives 0, while "2" gives
// -1.
int16_t ParseTruth(std::string_view t) {
  if (t == "FALSE" || t == "0") return 0;
  if (t == "TRUE" || t == "1") return -1;
  return NumVal(t) != 0 ? -1 : 0;
}

// Here top is inclusive but clipped to the list, and the first of equal names wins. DEFAULT is
// tested first, so an entry spelled that way is never matched.
int64_t NamedIndex(std::string_view text, const std::vector<std::string>& names,
                   int64_t top, int64_t deflt) {
  if (text == "DEFAULT") return deflt;
  for (int64_t i = 0; i <= top && i < static_cast<int64_t>(names.size()); ++i) {
    if (names[i] == text) return i;
  }
  return deflt;
}

}  // namespace lorvex
