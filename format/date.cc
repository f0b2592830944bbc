// GetDateStr: a walk over the pattern's two-letter codes that reads numbers
// and names out of the input and writes them in one fixed layout.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/format.h"
#include "model/text.h"

namespace lorvex {
namespace {

// Every stored value is a 16-bit number; reading never gives a negative one,
// so only the top needs a bound.
constexpr int32_t kTop = 32767;

enum class Slot {
  Month,
  Day,
  Year,
  Year2,
  HourAdd,
  Minute,
  Second,
  SecondRounded
};

struct NumberCode {
  std::string_view code;
  Slot slot;
};

constexpr NumberCode kNumberCodes[] = {
    {"D1", Slot::Day},           {"D2", Slot::Day},
    {"M1", Slot::Month},         {"M2", Slot::Month},
    {"Y4", Slot::Year},          {"Y2", Slot::Year2},
    {"H1", Slot::HourAdd},       {"H2", Slot::HourAdd},
    {"N1", Slot::Minute},        {"N2", Slot::Minute},
    {"S1", Slot::Second},        {"S2", Slot::Second},
    {"S3", Slot::SecondRounded}, {"S4", Slot::SecondRounded},
};

struct NamedValue {
  std::string_view name;
  int32_t value;
};

// Three-letter month abbreviations, compared upper-cased.
constexpr NamedValue kMonthAbbrevs[] = {
    {"JAN", 1}, {"FEB", 2}, {"MAR", 3}, {"APR", 4},  {"MAY", 5},  {"JUN", 6},
    {"JUL", 7}, {"AUG", 8}, {"SEP", 9}, {"OCT", 10}, {"NOV", 11}, {"DEC", 12},
};

// Full month names, compared lower-cased, first match in this order.
constexpr NamedValue kMonthNames[] = {
    {"september", 9}, {"february", 2}, {"november", 11}, {"december", 12},
    {"january", 1},   {"october", 10}, {"august", 8},    {"march", 3},
    {"april", 4},     {"june", 6},     {"july", 7},      {"may", 5},
};

// Full weekday names, compared lower-cased; they only move the input on.
constexpr std::string_view kWeekdayNames[] = {
    "monday", "tuesday",  "wednesday", "thursday",
    "friday", "saturday", "sunday",
};

struct DateValues {
  int32_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
};

const NumberCode* FindNumberCode(std::string_view code) {
  if (code[1] < '1' || code[1] > '4') return nullptr;  // no number code
  // The position in kNumberCodes, by letter and digit.
  const int d = code[1] - '0';
  int k = -1;
  switch (code[0]) {
    case 'D':
      k = d <= 2 ? d - 1 : -1;
      break;
    case 'M':
      k = d <= 2 ? 1 + d : -1;
      break;
    case 'Y':
      k = d == 4 ? 4 : d == 2 ? 5 : -1;
      break;
    case 'H':
      k = d <= 2 ? 5 + d : -1;
      break;
    case 'N':
      k = d <= 2 ? 7 + d : -1;
      break;
    case 'S':
      k = 9 + d;
      break;
    default:
      break;
  }
  return k < 0 ? nullptr : &kNumberCodes[k];
}

int32_t AddCapped(int32_t a, int32_t b) { return std::min(a + b, kTop); }

// Whether got is name, letters compared without regard to case.
bool SameLetters(std::string_view got, std::string_view name) {
  if (got.size() != name.size()) return false;
  for (size_t k = 0; k < got.size(); ++k) {
    if (UpperByte(got[k]) != UpperByte(name[k])) return false;
  }
  return true;
}

// The bytes of text at 0-based offset s, at most n of them.
std::string_view At(std::string_view text, size_t s, size_t n) {
  return s < text.size() ? text.substr(s, n) : std::string_view();
}

// Reads the run of digits (and, when dots, of points) at s; s stops on the
// byte that ends it. The value is the run's leading number, capped. A run
// of digits alone is counted up directly; one with points goes through
// NumVal for its fraction.
double ReadNumber(std::string_view text, size_t& s, bool dots) {
  size_t b = s;
  int32_t whole = 0;
  bool point = false;
  while (s < text.size()) {
    const char c = text[s];
    if (c >= '0' && c <= '9') {
      whole = std::min(whole * 10 + (c - '0'), kTop);
    } else if (dots && c == '.') {
      point = true;
    } else {
      break;
    }
    ++s;
  }
  if (!point) return whole;
  return std::min(NumVal(text.substr(b, s - b)), static_cast<double>(kTop));
}

void Store(DateValues& v, Slot slot, double number) {
  int32_t n = static_cast<int32_t>(number);  // a whole number here
  switch (slot) {
    case Slot::Month:
      v.month = n;
      break;
    case Slot::Day:
      v.day = n;
      break;
    case Slot::Year:
      v.year = n;
      break;
    case Slot::Year2:
      v.year = AddCapped(n < 80 ? 2000 : 1900, n);
      break;
    case Slot::HourAdd:
      v.hour = AddCapped(v.hour, n);
      break;
    case Slot::Minute:
      v.minute = n;
      break;
    case Slot::Second:
      v.second = n;
      break;
    case Slot::SecondRounded:
      v.second = std::min(static_cast<int32_t>(std::floor(number + 0.5)), kTop);
      break;
  }
}

// A pattern read once into its steps: the walk over the pattern depends on
// the pattern alone (a literal stays the current step until the input
// matches it), so the steps are those of reading it pair by pair.
enum class Op : uint8_t { Number, M3, M4, D3, D4, AP, AM, Literal };

struct DateStep {
  Op op;
  Slot slot;  // Number
  char c;     // Literal, upper-cased
};

std::vector<DateStep> CompilePattern(std::string_view pattern) {
  std::vector<DateStep> steps;
  size_t r = 0;
  // A last single pattern character is never looked at.
  while (r + 1 < pattern.size()) {
    const char pair[2] = {UpperByte(pattern[r]), UpperByte(pattern[r + 1])};
    const std::string_view code(pair, 2);
    DateStep step{Op::Literal, Slot::Day, pair[0]};
    if (const NumberCode* nc = FindNumberCode(code)) {
      step.op = Op::Number;
      step.slot = nc->slot;
    } else if (code == "M3") {
      step.op = Op::M3;
    } else if (code == "M4") {
      step.op = Op::M4;
    } else if (code == "D3") {
      step.op = Op::D3;
    } else if (code == "D4") {
      step.op = Op::D4;
    } else if (code == "AP") {
      step.op = Op::AP;
    } else if (code == "AM") {
      step.op = Op::AM;
    }
    r += step.op == Op::Literal ? 1 : 2;
    steps.push_back(step);
  }
  return steps;
}

// The steps of the last pattern seen; a routine uses few patterns.
const std::vector<DateStep>& StepsOf(std::string_view pattern) {
  thread_local std::string last;
  thread_local std::vector<DateStep> steps;
  thread_local bool valid = false;
  if (!valid || pattern != last) {
    last.assign(pattern);
    steps = CompilePattern(pattern);
    valid = true;
  }
  return steps;
}

void AppendDateWalk(std::string& result, std::string_view text,
                    std::string_view pattern);

}  // namespace

std::string GetDateStr(std::string_view text, std::string_view pattern) {
  std::string out;
  AppendDateStr(out, text, pattern);
  return out;
}

void AppendDateStr(std::string& result, std::string_view text,
                   std::string_view pattern) {
  // Log lines in a row often carry the same time: the last text read, with
  // its pattern, is kept with what it gave.
  thread_local std::string last_text, last_pattern, last_result;
  thread_local bool known = false;
  if (known && text == last_text && pattern == last_pattern) {
    result += last_result;
    return;
  }
  const size_t before = result.size();
  AppendDateWalk(result, text, pattern);
  if (text.size() > 256) {  // a time is short; a long text is not kept
    known = false;
    return;
  }
  last_text.assign(text);
  if (pattern != last_pattern) last_pattern.assign(pattern);
  last_result.assign(result, before, std::string::npos);
  known = true;
}

namespace {

void AppendDateWalk(std::string& result, std::string_view text,
                    std::string_view pattern) {
  DateValues v;
  size_t s = 0;  // 0-based input offset
  for (const DateStep& step : StepsOf(pattern)) {
    switch (step.op) {
      case Op::Number:
        Store(v, step.slot,
              ReadNumber(text, s, step.slot == Slot::SecondRounded));
        break;
      case Op::M3: {
        const std::string_view got = At(text, s, 3);
        if (got.size() == 3) {
          const char up[3] = {UpperByte(got[0]), UpperByte(got[1]),
                              UpperByte(got[2])};
          for (const NamedValue& m : kMonthAbbrevs) {
            if (up[0] == m.name[0] && up[1] == m.name[1] &&
                up[2] == m.name[2]) {
              v.month = m.value;
              break;  // the names differ
            }
          }
        }
        s += 3;
        break;
      }
      case Op::M4:
        for (const NamedValue& m : kMonthNames) {
          if (SameLetters(At(text, s, m.name.size()), m.name)) {
            v.month = m.value;
            s += m.name.size();
            break;
          }
        }
        break;
      case Op::D3:
        s += 3;
        break;
      case Op::D4:
        for (std::string_view day : kWeekdayNames) {
          if (SameLetters(At(text, s, day.size()), day)) {
            s += day.size();
            break;
          }
        }
        break;
      case Op::AP:
      case Op::AM: {
        // The marker's width moves the input on, matched or not.
        const std::string_view marker = step.op == Op::AP ? "PM" : "P.M.";
        if (SameLetters(At(text, s, marker.size()), marker)) {
          v.hour = AddCapped(v.hour, 12);
        }
        s += marker.size();
        break;
      }
      case Op::Literal: {
        // A literal skips input up to the next byte that equals it; once the
        // input is used up it can never match, and the walk ends there.
        bool matched = false;
        while (!matched) {
          if (s >= text.size()) goto done;
          matched = step.c == UpperByte(text[s]);
          ++s;
        }
        break;
      }
    }
  }
done:
  // month/day/year hour:minute:second, each without leading zeros.
  char buf[6 * 12];
  char* out = buf;
  const int32_t parts[] = {v.month, v.day, v.year, v.hour, v.minute, v.second};
  const char seps[] = "// ::";
  for (size_t k = 0; k < 6; ++k) {
    if (k > 0) *out++ = seps[k - 1];
    out = std::to_chars(out, buf + sizeof buf, parts[k]).ptr;
  }
  result.append(buf, out);
}

}  // namespace
}  // namespace lorvex
