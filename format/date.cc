// GetDateStr: a walk over the pattern's two-letter codes that reads numbers
// and names out of the input and writes them in one fixed layout
// (month/day/year hour:minute:second, or the ISO layout).

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "format/format.h"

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

// Reads the run of digits and points at s; s stops on the byte that ends
// it. The value is the run's leading number, capped. A run of digits alone
// is counted up directly; one with points goes through NumVal for its
// fraction.
double ReadNumberWithPoints(std::string_view text, size_t& s) {
  size_t b = s;
  int32_t whole = 0;
  bool point = false;
  while (s < text.size()) {
    const char c = text[s];
    if (c >= '0' && c <= '9') {
      whole = std::min(whole * 10 + (c - '0'), kTop);
    } else if (c == '.') {
      point = true;
    } else {
      break;
    }
    ++s;
  }
  if (!point) return whole;
  return std::min(NumVal(text.substr(b, s - b)), static_cast<double>(kTop));
}

// A pattern read once into its steps: the walk over the pattern depends on
// the pattern alone (a literal stays the current step until the input
// matches it), so the steps are those of reading it pair by pair.
enum class Op : uint8_t {
  Set,            // a number into values[at]
  Year2,          // a two-digit year
  HourAdd,        // a number added to the hour
  SecondRounded,  // a number with points, rounded, as the second
  M3,
  M4,
  D3,
  D4,
  AP,
  AM,
  Literal,
  SkipBlanks  // the ISO layout's pass over blanks before a number
};

// Positions of the numbers in the values, in the order they are written.
enum : uint8_t { kMonth, kDay, kYear, kHour, kMinute, kSecond, kValues };

struct DateStep {
  Op op;
  uint8_t at;  // Set
  char c;      // Literal, upper-cased
};

// The step for a number code's slot.
DateStep NumberStep(Slot slot) {
  switch (slot) {
    case Slot::Month:
      return {Op::Set, kMonth, 0};
    case Slot::Day:
      return {Op::Set, kDay, 0};
    case Slot::Year:
      return {Op::Set, kYear, 0};
    case Slot::Year2:
      return {Op::Year2, 0, 0};
    case Slot::HourAdd:
      return {Op::HourAdd, 0, 0};
    case Slot::Minute:
      return {Op::Set, kMinute, 0};
    case Slot::Second:
      return {Op::Set, kSecond, 0};
    case Slot::SecondRounded:
      break;
  }
  return {Op::SecondRounded, 0, 0};
}

// The steps of pattern; in the ISO layout every number code is preceded by
// a pass over blanks, so a space-padded "  9" reads as 9.
std::vector<DateStep> CompilePattern(std::string_view pattern, bool iso) {
  std::vector<DateStep> steps;
  size_t r = 0;
  // A last single pattern character is never looked at.
  while (r + 1 < pattern.size()) {
    const char pair[2] = {UpperByte(pattern[r]), UpperByte(pattern[r + 1])};
    const std::string_view code(pair, 2);
    DateStep step{Op::Literal, 0, pair[0]};
    if (const NumberCode* nc = FindNumberCode(code)) {
      if (iso) steps.push_back({Op::SkipBlanks, 0, 0});
      step = NumberStep(nc->slot);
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

}  // namespace

DatePatternReading ReadDatePattern(std::string_view pattern) {
  DatePatternReading reading;
  size_t r = 0;
  for (const DateStep& step : CompilePattern(pattern, false)) {
    if (step.op == Op::Literal) {
      reading.literals.push_back(r);
    } else if (step.op == Op::Year2 ||
               (step.op == Op::Set && step.at == kYear)) {
      reading.year = true;
    }
    r += step.op == Op::Literal ? 1 : 2;
  }
  return reading;
}

namespace {

// Three upper-cased bytes as one number, first byte lowest.
constexpr uint32_t Pack3(char a, char b, char c) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16;
}

constexpr uint32_t PackName(std::string_view name) {
  return Pack3(name[0], name[1], name[2]);
}

constexpr uint32_t kPackedAbbrevs[] = {
    PackName(kMonthAbbrevs[0].name),  PackName(kMonthAbbrevs[1].name),
    PackName(kMonthAbbrevs[2].name),  PackName(kMonthAbbrevs[3].name),
    PackName(kMonthAbbrevs[4].name),  PackName(kMonthAbbrevs[5].name),
    PackName(kMonthAbbrevs[6].name),  PackName(kMonthAbbrevs[7].name),
    PackName(kMonthAbbrevs[8].name),  PackName(kMonthAbbrevs[9].name),
    PackName(kMonthAbbrevs[10].name), PackName(kMonthAbbrevs[11].name),
};

// The longest date text: six numbers of at most 11 characters, five
// separators; and a spare byte that a number's write may touch. (An ISO
// date, of six numbers up to 32767, is shorter.)
constexpr size_t kMaxDate = 6 * 11 + 5 + 1;

constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

[[gnu::always_inline]] inline char* PutPair(char* out, int32_t n) {
  std::memcpy(out, kDigitPairs + 2 * n, 2);
  return out + 2;
}

// The decimal text of n without leading zeros.
[[gnu::always_inline]] inline char* PutNumber(char* out, int32_t n) {
  if (static_cast<uint32_t>(n) < 100) {
    // One or two digits without a branch on which: the pair of n, from
    // its second digit when n < 10 (the byte after it is spare room).
    const int32_t one = n < 10 ? 1 : 0;
    std::memcpy(out, kDigitPairs + 2 * n + one, 2);
    return out + 2 - one;
  }
  if (n < 0 || n >= 100000) return std::to_chars(out, out + 11, n).ptr;
  if (n >= 10000) {
    *out++ = static_cast<char>('0' + n / 10000);
    n %= 10000;
    out = PutPair(out, n / 100);
  } else if (n >= 1000) {
    out = PutPair(out, n / 100);
  } else {
    *out++ = static_cast<char>('0' + n / 100);
  }
  return PutPair(out, n % 100);
}

// The leading run of digits at s as a number, capped; s stops on the byte
// that ends it.
[[gnu::always_inline]] inline int32_t ReadDigits(const char* p, size_t size,
                                                 size_t& s) {
  int32_t n = 0;
  while (s < size) {
    const unsigned d =
        static_cast<unsigned char>(p[s]) - static_cast<unsigned>('0');
    if (d > 9) break;
    n = std::min(n * 10 + static_cast<int32_t>(d), kTop);
    ++s;
  }
  return n;
}

// What the walk knows before a step: the numbers read so far and the
// input offset (which may pass the end).
struct DateState {
  int32_t v[kValues];
  size_t s;
};

// The last text read with a pattern's steps, kept so that the next text,
// when it has the same size and differs only from some offset on, is read
// again from the first step that looked at a byte at or past that offset:
// every step before it sees the same bytes and does the same. When the
// change lies inside that step's digits and leaves digits, the step's value
// is read again alone (PatchDate). Texts of log lines in a row differ
// mostly in their last numbers. A long text is not kept.
constexpr size_t kMemoText = 256;

struct DateMemo {
  std::string pattern;
  bool iso = false;  // the ISO layout
  std::vector<DateStep> steps;
  // Per step: the state before it, and the end of the bytes it looked at
  // (0 for none).
  std::vector<DateState> before;
  std::vector<size_t> looked;
  // Per step: the farthest byte it or any step before it looked at.
  std::vector<size_t> reach;
  // Per step: whether a change of its digits alone changes its value only
  // (see PatchableSteps).
  std::vector<uint8_t> patchable;
  bool known = false;
  size_t text_size = 0;
  // Per offset of the text: the first step that looked at that byte, or
  // the step count when none did (patterns of fewer than 255 steps).
  uint8_t first_at[kMemoText] = {};
  // Where the last walk ended: the values, the input offset and how many
  // steps it walked.
  int32_t end_v[kValues] = {};
  size_t end_s = 0;
  size_t walked = 0;
  // The date of end_v, and where each of its numbers begins.
  uint8_t shown_at[kValues] = {};
  size_t date_size = 0;
  char text[kMemoText];
  char date[kMaxDate];
};

// The value a step may write, or kValues for none.
uint8_t SlotWritten(const DateStep& step) {
  switch (step.op) {
    case Op::Set:
      return step.at;
    case Op::Year2:
      return kYear;
    case Op::HourAdd:
    case Op::AP:
    case Op::AM:
      return kHour;
    case Op::SecondRounded:
      return kSecond;
    case Op::M3:
    case Op::M4:
      return kMonth;
    default:
      return kValues;
  }
}

// The number steps that set a value no later step writes. They never set
// the hour (H1 and H2 add to it), the only value a later step reads. When
// only such a step's digits change and stay digits, every step after it
// sees the same bytes at the same places and the same values: the step's
// own value is all that changes. The ISO layout, which the patch does not
// write, has none.
std::vector<uint8_t> PatchableSteps(const std::vector<DateStep>& steps,
                                    bool iso) {
  std::vector<uint8_t> ok(steps.size(), 0);
  if (iso) return ok;
  for (size_t k = 0; k < steps.size(); ++k) {
    if (steps[k].op != Op::Set && steps[k].op != Op::Year2) continue;
    const uint8_t slot = SlotWritten(steps[k]);
    bool again = false;
    for (size_t j = k + 1; j < steps.size() && !again; ++j) {
      again = SlotWritten(steps[j]) == slot;
    }
    ok[k] = again ? 0 : 1;
  }
  return ok;
}

// n in decimal, with leading zeros to at least width digits.
char* PutPadded(char* out, int32_t n, size_t width) {
  char digits[11];
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const size_t size = static_cast<size_t>(end - digits);
  for (size_t k = size; k < width; ++k) *out++ = '0';
  std::memcpy(out, digits, size);
  return out + size;
}

// Writes the date of m.end_v in the ISO layout, YYYY-MM-DDTHH:MM:SS. Out
// of line, so that the walk of the classic layout is laid out as before.
[[gnu::cold, gnu::noinline]] void ShowIso(DateMemo& m) {
  static constexpr struct {
    uint8_t value;
    uint8_t width;
    char before;  // the separator in front of it, or 0
  } kIso[] = {{kYear, 4, 0},   {kMonth, 2, '-'},  {kDay, 2, '-'},
              {kHour, 2, 'T'}, {kMinute, 2, ':'}, {kSecond, 2, ':'}};
  char* out = m.date;
  for (const auto& part : kIso) {
    if (part.before != 0) *out++ = part.before;
    out = PutPadded(out, m.end_v[part.value], part.width);
  }
  m.date_size = static_cast<size_t>(out - m.date);
}

// Writes the date of m.end_v from value j on; the bytes before value j
// stand.
void ShowFrom(DateMemo& m, size_t j) {
  static constexpr char kSeps[] = "// ::";
  const int32_t* v = m.end_v;
  char* out = m.date + (j == 0 ? 0 : m.shown_at[j] - 1);
  for (size_t k = j; k < kValues; ++k) {
    if (k > 0) *out++ = kSeps[k - 1];
    m.shown_at[k] = static_cast<uint8_t>(out - m.date);
    out = PutNumber(out, v[k]);
  }
  m.date_size = static_cast<size_t>(out - m.date);
}

// The offset of the first byte where a and b (of the same size n) differ;
// n when none does.
size_t FirstDifference(const char* a, const char* b, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        return k + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
      } else {
        break;
      }
    }
  }
  while (k < n && a[k] == b[k]) ++k;
  return k;
}

// Walks the steps from step first on, starting from st; records in m the
// state before each step walked and how far it looked. Writes the date to
// m.date.
void WalkDate(DateMemo& m, size_t first, DateState st, std::string_view text) {
  const char* p = text.data();
  const size_t size = text.size();
  const DateStep* steps = m.steps.data();
  const size_t count = m.steps.size();
  DateState* before = m.before.data();
  size_t* looked = m.looked.data();
  int32_t* v = st.v;
  size_t s = st.s;
  size_t k = first;
  for (; k < count; ++k) {
    const DateStep& step = steps[k];
    before[k].s = s;
    std::memcpy(before[k].v, v, sizeof st.v);
    size_t end = 0;  // of the bytes this step looks at
    switch (step.op) {
      case Op::Set:
        v[step.at] = ReadDigits(p, size, s);
        end = s + 1;  // the byte that ended the digits
        break;
      case Op::Year2: {
        const int32_t n = ReadDigits(p, size, s);
        v[kYear] = AddCapped(n < 80 ? 2000 : 1900, n);
        end = s + 1;
        break;
      }
      case Op::HourAdd:
        v[kHour] = AddCapped(v[kHour], ReadDigits(p, size, s));
        end = s + 1;
        break;
      case Op::SecondRounded: {
        const double number = ReadNumberWithPoints(text, s);
        v[kSecond] =
            std::min(static_cast<int32_t>(std::floor(number + 0.5)), kTop);
        end = s + 1;
        break;
      }
      case Op::M3:
        if (s < size && size - s >= 3) {
          const uint32_t got =
              Pack3(UpperByte(p[s]), UpperByte(p[s + 1]), UpperByte(p[s + 2]));
          for (size_t j = 0; j < 12; ++j) {
            if (got == kPackedAbbrevs[j]) {
              v[kMonth] = kMonthAbbrevs[j].value;
              break;  // the names differ
            }
          }
        }
        s += 3;
        end = s;
        break;
      case Op::M4:
        end = s + kMonthNames[0].name.size();  // the longest name
        for (const NamedValue& mn : kMonthNames) {
          if (SameLetters(At(text, s, mn.name.size()), mn.name)) {
            v[kMonth] = mn.value;
            s += mn.name.size();
            break;
          }
        }
        break;
      case Op::D3:
        s += 3;
        break;
      case Op::D4:
        end = s + kWeekdayNames[2].size();  // the longest name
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
          v[kHour] = AddCapped(v[kHour], 12);
        }
        s += marker.size();
        end = s;
        break;
      }
      case Op::SkipBlanks:
        while (s < size && p[s] == ' ') ++s;
        end = s + 1;  // the byte that ended the blanks
        break;
      case Op::Literal:
        // A literal skips input up to the next byte that equals it; once the
        // input is used up it can never match, and the walk ends there.
        for (;;) {
          if (s >= size) {
            looked[k] = size;
            ++k;
            goto done;
          }
          if (UpperByte(p[s++]) == step.c) break;
        }
        end = s;
        break;
    }
    looked[k] = std::min(end, size);
  }
done:
  std::memcpy(m.end_v, v, sizeof m.end_v);
  m.end_s = s;
  m.walked = k;
  if (m.iso) {
    ShowIso(m);
  } else {
    ShowFrom(m, 0);
  }
  // The steps walked looked anew: the offsets from the farthest byte the
  // steps before them looked at on learn their first step again.
  if (count < 255 && size <= kMemoText) {
    size_t* reach = m.reach.data();
    size_t r = first > 0 ? reach[first - 1] : 0;
    const size_t r0 = r;
    for (size_t j = first; j < k; ++j) {
      r = std::max(r, looked[j]);
      reach[j] = r;
    }
    size_t j = first;
    for (size_t o = r0; o < size; ++o) {
      while (j < k && reach[j] <= o) ++j;
      m.first_at[o] = static_cast<uint8_t>(j < k ? j : count);
    }
  }
}

// The offset just past the last byte where a and b (of the same size n)
// differ; 0 when none does.
size_t DifferenceEnd(const char* a, const char* b, size_t n) {
  size_t k = n;
  for (; k >= 8; k -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k - 8, 8);
    std::memcpy(&y, b + k - 8, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        return k - static_cast<size_t>(std::countl_zero(x ^ y)) / 8;
      } else {
        break;
      }
    }
  }
  while (k > 0 && a[k - 1] == b[k - 1]) --k;
  return k;
}

// Step k of the last walk read a run of digits, and text differs from the
// last text only in the bytes from..to - 1. When those lie inside that run
// and are digits still, the step's new value is the only change (see
// PatchableSteps): true once it is in place.
bool PatchDate(DateMemo& m, size_t k, std::string_view text, size_t from,
               size_t to) {
  const size_t s0 = m.before[k].s;
  const size_t s_end = k + 1 < m.walked ? m.before[k + 1].s : m.end_s;
  if (from < s0 || to > s_end) return false;
  size_t s = s0;
  const int32_t n = ReadDigits(text.data(), text.size(), s);
  if (s != s_end) return false;  // a digit became something else
  const DateStep& step = m.steps[k];
  uint8_t at = step.at;
  int32_t value = n;
  if (step.op == Op::Year2) {
    at = kYear;
    value = AddCapped(n < 80 ? 2000 : 1900, n);
  }
  for (size_t j = k + 1; j < m.walked; ++j) m.before[j].v[at] = value;
  if (m.end_v[at] != value) {
    m.end_v[at] = value;
    ShowFrom(m, at);
  }
  return true;
}

}  // namespace

// A DATE reader's memory of the last text it read.
struct DateReader::Memo : DateMemo {};


DateReader::DateReader(std::string_view pattern, DateLayout layout)
    : m_(new Memo) {
  m_->pattern.assign(pattern);
  m_->iso = layout == DateLayout::Iso;
  m_->steps = CompilePattern(pattern, m_->iso);
  m_->before.resize(m_->steps.size());
  m_->looked.resize(m_->steps.size());
  m_->reach.resize(m_->steps.size());
  m_->patchable = PatchableSteps(m_->steps, m_->iso);
}

DateReader::~DateReader() = default;

std::string_view DateReader::Pattern() const { return m_->pattern; }

DateLayout DateReader::Layout() const {
  return m_->iso ? DateLayout::Iso : DateLayout::Classic;
}

std::string_view DateReader::Read(std::string_view text) {
  DateMemo& m = *m_;
  size_t first = 0;  // the first step to walk
  if (m.known && text.size() == m.text_size) {
    const size_t from = FirstDifference(text.data(), m.text, text.size());
    // Steps that looked only at bytes before from do the same again. A walk
    // that used up the input stopped at a step that looked up to the end,
    // so the steps after it (never walked) are not reached here.
    const size_t count = m.steps.size();
    if (from < text.size()) {
      if (count < 255) {
        first = m.first_at[from];
      } else {
        while (first < count && m.looked[first] <= from) ++first;
      }
    } else {
      first = count;
    }
    if (first == count) {  // the same text, or no step looked at the change
      return {m.date, m.date_size};
    }
    if (m.patchable[first] != 0) {
      const size_t to = DifferenceEnd(text.data(), m.text, text.size());
      if (PatchDate(m, first, text, from, to)) {
        // The whole text, in one copy the next comparison reads back fast.
        std::memcpy(m.text, text.data(), text.size());
        return {m.date, m.date_size};
      }
    }
  }
  DateState st{};
  if (first > 0) st = m.before[first];
  WalkDate(m, first, st, text);
  m.known = text.size() <= kMemoText;
  if (m.known && !text.empty()) std::memcpy(m.text, text.data(), text.size());
  m.text_size = text.size();
  return {m.date, m.date_size};
}

std::string GetDateStr(std::string_view text, std::string_view pattern,
                       DateLayout layout) {
  std::string out;
  AppendDateStr(out, text, pattern, layout);
  return out;
}

void AppendDateStr(std::string& result, std::string_view text,
                   std::string_view pattern, DateLayout layout) {
  // The reader of the pattern used last.
  thread_local std::unique_ptr<DateReader> reader;
  if (reader == nullptr || !SameShortText(pattern, reader->Pattern()) ||
      reader->Layout() != layout) {
    reader = std::make_unique<DateReader>(pattern, layout);
  }
  result.append(reader->Read(text));
}

}  // namespace lorvex
