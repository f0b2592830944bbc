// Date reformatting (GetDateStr, AppendDateStr, DateReader) and VALU's
// number notations (ValueField).
//
// Input: pattern RS notation RS text RS text ... (RS is byte 0x1E).
//
// Dates: GetDateStr agrees with a plain walk over the pattern written here
// from the documented rules; AppendDateStr appends the same text; a
// DateReader, which reuses what it read from the text before, gives the
// same for every text in a row, also for texts of the same size that
// differ only from some byte on; the pattern's letter case changes nothing.
//
// Numbers: ASM gives the text itself; the decimal reading gives a text that
// reads back as NumVal's value; BASIC and C give the fallback, a whole
// number of the hex or octal digits (or a decimal text when they pass 64
// bits), or (C) the decimal value; the notation's letter case changes
// nothing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "format/format.h"
#include "fuzz/fuzz_common.h"

namespace lorvex::fuzz {
namespace {

constexpr int32_t kTop = 32767;

struct Named {
  const char* name;
  int32_t value;
};
constexpr Named kAbbrevs[] = {{"JAN", 1}, {"FEB", 2}, {"MAR", 3},  {"APR", 4},
                              {"MAY", 5}, {"JUN", 6}, {"JUL", 7},  {"AUG", 8},
                              {"SEP", 9}, {"OCT", 10}, {"NOV", 11}, {"DEC", 12}};
constexpr Named kMonths[] = {
    {"september", 9}, {"february", 2}, {"november", 11}, {"december", 12},
    {"january", 1},   {"october", 10}, {"august", 8},    {"march", 3},
    {"april", 4},     {"june", 6},     {"july", 7},      {"may", 5}};
constexpr const char* kWeekdays[] = {"monday",   "tuesday", "wednesday",
                                     "thursday", "friday",  "saturday",
                                     "sunday"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Whether text at s reads as word, each byte mapped by f first.
template <typename F>
bool At(std::string_view text, size_t s, std::string_view word, F f) {
  if (s > text.size() || text.size() - s < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (f(text[s + k]) != word[k]) return false;
  }
  return true;
}

// The date walk as documented, one pattern pair at a time: values are
// capped at 32767; AP moves the input by 2 and AM by 4; the walk stops at
// a literal once the input is used up.
std::string PlainDate(std::string_view text, std::string_view pattern) {
  int32_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
  size_t r = 0, s = 0;
  auto add = [](int32_t a, int32_t b) { return std::min(a + b, kTop); };
  while (r + 1 < pattern.size()) {
    const char a = AsciiUpper(pattern[r]), b = AsciiUpper(pattern[r + 1]);
    const bool number = (b >= '1' && b <= '4') &&
                        ((a == 'D' && b <= '2') || (a == 'M' && b <= '2') ||
                         (a == 'Y' && (b == '2' || b == '4')) ||
                         (a == 'H' && b <= '2') || (a == 'N' && b <= '2') ||
                         a == 'S');
    if (number) {
      const bool points = a == 'S' && b >= '3';
      std::string digits;
      while (s < text.size() && ((text[s] >= '0' && text[s] <= '9') ||
                                 (points && text[s] == '.'))) {
        digits += text[s++];
      }
      const double v = std::min(NumVal(digits), double{kTop});
      const int32_t n = static_cast<int32_t>(v);
      switch (a) {
        case 'D': day = n; break;
        case 'M': month = n; break;
        case 'Y': year = b == '4' ? n : std::min(n < 80 ? 2000 + n : 1900 + n, kTop); break;
        case 'H': hour = add(hour, n); break;
        case 'N': minute = n; break;
        case 'S':
          second = points ? std::min(static_cast<int32_t>(std::floor(v + 0.5)), kTop)
                          : n;
          break;
      }
      r += 2;
      continue;
    }
    const std::string code{a, b};
    if (code == "M3") {
      for (const Named& m : kAbbrevs) {
        if (At(text, s, m.name, AsciiUpper)) month = m.value;
      }
      s += 3;
    } else if (code == "M4") {
      for (const Named& m : kMonths) {
        if (At(text, s, m.name, Lower)) {
          month = m.value;
          s += std::string_view(m.name).size();
          break;
        }
      }
    } else if (code == "D3") {
      s += 3;
    } else if (code == "D4") {
      for (const char* w : kWeekdays) {
        if (At(text, s, w, Lower)) {
          s += std::string_view(w).size();
          break;
        }
      }
    } else if (code == "AP") {
      if (At(text, s, "PM", AsciiUpper)) hour = add(hour, 12);
      s += 2;
    } else if (code == "AM") {
      if (At(text, s, "P.M.", AsciiUpper)) hour = add(hour, 12);
      s += 4;
    } else {
      if (s >= text.size()) break;  // the literal can match nothing more
      if (AsciiUpper(text[s]) == a) {
        r += 1;
      }
      s += 1;
      continue;
    }
    r += 2;
  }
  return std::to_string(month) + "/" + std::to_string(day) + "/" +
         std::to_string(year) + " " + std::to_string(hour) + ":" +
         std::to_string(minute) + ":" + std::to_string(second);
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

void CheckDates(std::string_view pattern, const std::vector<std::string>& texts) {
  DateReader reader(pattern, DateLayout::Classic);
  FUZZ_CHECK(reader.Pattern() == pattern, "");
  const std::string upper = Upper(pattern), lower = LowerText(pattern);
  for (const std::string& t : texts) {
    const std::string want = PlainDate(t, pattern);
    const std::string got = GetDateStr(t, pattern);
    FUZZ_CHECK(got == want, "pattern " + Show(pattern) + " text " + Show(t) +
                                ": " + got + ", documented " + want);
    FUZZ_CHECK(GetDateStr(t, upper) == got && GetDateStr(t, lower) == got,
               Show(pattern) + " " + Show(t));
    std::string appended = "x,";
    AppendDateStr(appended, t, pattern);
    FUZZ_CHECK(appended == "x," + got, Show(appended));
    const std::string_view read = reader.Read(t);
    FUZZ_CHECK(read == got, "reader: pattern " + Show(pattern) + " text " +
                                Show(t) + ": " + std::string(read) +
                                ", fresh " + got);
  }
}

bool IsWhole(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A text that strtod reads whole; its value.
double ReadsBack(const std::string& s, std::string_view what) {
  FUZZ_CHECK(!s.empty(), std::string(what));
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  FUZZ_CHECK(end == s.c_str() + s.size(), std::string(what) + " -> " + Show(s));
  return v;
}

// The digits of the base at the front of digits as a number; false when
// they pass 64 bits.
bool RadixValue(std::string_view digits, int base, uint64_t& v) {
  v = 0;
  for (const char c : digits) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : base;
    if (d >= base) break;
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      return false;
    }
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  return true;
}

void CheckRadix(const std::string& got, std::string_view digits, int base,
                const std::string& what) {
  uint64_t v;
  if (RadixValue(digits, base, v)) {
    FUZZ_CHECK(got == std::to_string(v), what + " -> " + Show(got));
  } else {
    ReadsBack(got, what);
  }
}

bool StartsUpper(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == prefix;
}

void CheckValues(std::string_view v, std::string_view notation, int16_t fallback) {
  const std::string fb = std::to_string(fallback);
  const std::string what = Show(v);
  // The notation as given, in any case.
  const std::string given = ValueField(v, notation, fallback);
  FUZZ_CHECK(ValueField(v, Upper(notation), fallback) == given &&
                 ValueField(v, LowerText(notation), fallback) == given,
             Show(notation));

  FUZZ_CHECK(ValueField(v, "asm", fallback) == v, what);

  const std::string dec = ValueField(v, "decimal", fallback);
  const double nv = NumVal(v);
  const double back = ReadsBack(dec, what);
  FUZZ_CHECK(back == nv || (std::isnan(back) && std::isnan(nv)),
             what + " -> " + dec);
  if (IsWhole(dec)) FUZZ_CHECK(nv == std::floor(nv), what + " -> " + dec);

  const std::string basic = ValueField(v, "Basic", fallback);
  const std::string_view w = v.substr(std::min(v.find_first_not_of(' '), v.size()));
  if (StartsUpper(w, "&H")) {
    CheckRadix(basic, w.substr(2), 16, what);
  } else if (StartsUpper(w, "&O")) {
    CheckRadix(basic, w.substr(2), 8, what);
  } else {
    FUZZ_CHECK(basic == fb, what + " -> " + basic);
  }

  const std::string c = ValueField(v, "c", fallback);
  if (StartsUpper(v, "0X")) {
    CheckRadix(c, v.substr(2), 16, what);
  } else if (!v.empty() && v[0] == '0') {
    CheckRadix(c, v, 8, what);
  } else if (!v.empty() && v[0] >= '1' && v[0] <= '9') {
    FUZZ_CHECK(c == dec, what + " -> " + c + " / " + dec);
  } else {
    FUZZ_CHECK(c == fb, what + " -> " + c);
  }
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  if (size > 4096) return 0;
  std::vector<std::string> parts = SplitParts(data, size, 64);
  const std::string pattern = parts[0];
  const std::string notation = parts[1];
  std::vector<std::string> texts;
  for (size_t k = 2; k < parts.size(); ++k) {
    if (k > 2 && parts[k].empty()) break;
    texts.push_back(parts[k]);
  }
  // Texts of the same size as the one before that differ from some byte
  // on (its last byte names where), as log lines in a row do.
  std::vector<std::string> row;
  for (const std::string& t : texts) {
    row.push_back(t);
    if (t.size() >= 2) {
      std::string next = t.substr(0, t.size() - 1);
      const size_t from =
          static_cast<unsigned char>(t.back()) % next.size();
      for (size_t k = from; k < next.size(); ++k) {
        next[k] = next[k] >= '0' && next[k] < '9' ? char(next[k] + 1) : '0';
      }
      row.push_back(next.substr(0, next.size()) + t.back());
      row.push_back(t);
    }
  }
  CheckDates(pattern, row);
  const int16_t fallback =
      static_cast<int16_t>(pattern.size() * 997 - notation.size() * 31);
  for (const std::string& t : texts) CheckValues(t, notation, fallback);
  return 0;
}
