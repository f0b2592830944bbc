// The command tail, the long options, the switch parser and the settings it
// fills.
#include "cmdline/cmdline.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/text.h"

namespace lorvex {
namespace {

// Positions in the switch tables.
enum SwitchIndex : size_t {
  kRoutine,      // /F:
  kCase,         // /C:
  kIgnoreBlank,  // /I:
  kFormat,       // /O:
  kEncode,       // /E:
  kMaxField,     // /L:
  kTerminator,   // /T:
  kSeparator,    // /S:
  kQuote,        // /Q:
  kWhite,        // /W:
  kFalseText,    // /X0:
  kTrueText,     // /X1:
  kHeaders,      // /H:
  kReadType,     // /R:
  kSwitchCount
};

constexpr std::array<std::string_view, kSwitchCount> kSwitchNames = {
    "/F:", "/C:", "/I:", "/O:",  "/E:",  "/L:", "/T:",
    "/S:", "/Q:", "/W:", "/X0:", "/X1:", "/H:", "/R:"};

// The values found after the prefixes, and which switches were typed at all
// (an empty "/W:" still counts).
struct SwitchValues {
  std::array<std::string, kSwitchCount> text;
  std::array<bool, kSwitchCount> given{};
  std::array<std::string, kSwitchCount> word;  // the word that gave it
  SwitchValues() { text[kIgnoreBlank] = "1"; }
};

// The tail as typed: the words joined by single blanks, cut at the first CR
// or NUL, from its first non-blank character on (trailing blanks kept).
std::string ReadTail(const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += args[i];
  }
  const size_t cut = joined.find_first_of(std::string_view("\r\0", 2));
  if (cut != std::string::npos) joined.resize(cut);
  const size_t first = joined.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : joined.substr(first);
}

// A count of 1 or more in decimal digits only (a --trace line, --jobs).
bool ParseCount(std::string_view digits, int64_t& n) {
  if (digits.empty() || digits.size() > 18) return false;
  n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return n >= 1;
}

// The value of --trace=: "FIRST-LAST", "FIRST-", "-LAST" or one line "N".
bool ParseTraceRange(std::string_view value, CmdLine& cl) {
  const size_t dash = value.find('-');
  if (dash == std::string_view::npos) {
    if (!ParseCount(value, cl.trace_first)) return false;
    cl.trace_last = cl.trace_first;
    return true;
  }
  const std::string_view first = value.substr(0, dash);
  const std::string_view last = value.substr(dash + 1);
  if (first.empty() && last.empty()) return false;
  cl.trace_first = 0;
  cl.trace_last = 0;
  if (!first.empty() && !ParseCount(first, cl.trace_first)) return false;
  if (!last.empty() && !ParseCount(last, cl.trace_last)) return false;
  return cl.trace_last == 0 || cl.trace_first <= cl.trace_last;
}

enum class LongResult { Taken, Decides };

// One "--" word: word as the upper-cased tail holds it, typed as typed (the
// value after "=" keeps its case). --help, --version, an unknown word and
// a missing or bad value decide the action; the others are taken.
LongResult LongOption(std::string_view word, std::string_view typed,
                      CmdLine& cl) {
  const size_t eq = word.find('=');
  const std::string_view name = word.substr(0, eq);
  const bool has_value = eq != std::string_view::npos;
  const std::string_view typed_value =
      has_value ? typed.substr(eq + 1) : std::string_view();
  bool bad_value = false;
  if (name == "--HELP" && !has_value) {
    cl.action = CmdLine::Action::Usage;
    return LongResult::Decides;
  } else if (name == "--VERSION" && !has_value) {
    cl.action = CmdLine::Action::Version;
    return LongResult::Decides;
  } else if (name == "--CONFIG") {
    bad_value = typed_value.empty();
    cl.config_file = typed_value;
  } else if (name == "--ROUTINES") {
    bad_value = typed_value.empty();
    cl.routines_file = typed_value;
  } else if (name == "--DATE-FORMAT") {
    bad_value = word.substr(name.size()) != "=ISO";
    cl.settings.DateFormat = DateLayout::Iso;
    cl.typed_switches["--DATE-FORMAT="] = std::string(word);
  } else if (name == "--CHECK" && !has_value) {
    cl.check = true;
  } else if (name == "--JOBS") {
    // 1 to 64 workers.
    int64_t v = 0;
    if (!has_value || !ParseCount(word.substr(eq + 1), v) || v > 64) {
      cl.action = CmdLine::Action::Error;
      cl.error = "ERROR! Bad Number of Jobs: '" + std::string(word) + "'";
      return LongResult::Decides;
    }
    cl.jobs = static_cast<int>(v);
  } else if (name == "--FOLLOW" && !has_value) {
    cl.settings.Follow = -1;
    cl.typed_switches["--FOLLOW"] = std::string(word);
  } else if (name == "--TRACE") {
    cl.trace = true;
    cl.trace_first = 0;
    cl.trace_last = 0;
    bad_value = has_value && !ParseTraceRange(word.substr(eq + 1), cl);
  } else {
    cl.action = CmdLine::Action::Error;
    cl.error = "ERROR! Unknown Option: '" + std::string(word) + "'";
    return LongResult::Decides;
  }
  if (bad_value) {
    cl.action = CmdLine::Action::Error;
    cl.error = "ERROR! Bad Value in Option: '" + std::string(word) + "'";
    return LongResult::Decides;
  }
  return LongResult::Taken;
}

// The long options, looked at left to right before anything else. Returns
// true when one of them decides the action. Otherwise upper and typed are
// the tail without them, in step.
bool LongOptions(std::string& upper, std::string& typed, CmdLine& cl) {
  std::string_view upper_rest = upper;
  std::string_view typed_rest = typed;
  std::string kept_upper, kept_typed;
  for (;;) {
    const std::string_view word = NextArg(upper_rest);
    const std::string_view typed_word = NextArg(typed_rest);
    if (word.empty()) break;
    if (word.substr(0, 2) == "--") {
      if (LongOption(word, typed_word, cl) == LongResult::Decides) return true;
      continue;
    }
    if (!kept_upper.empty()) {
      kept_upper += ' ';
      kept_typed += ' ';
    }
    kept_upper += word;
    kept_typed += typed_word;
  }
  upper = std::move(kept_upper);
  typed = std::move(kept_typed);
  return false;
}

bool IsHelpRequest(std::string_view upper_tail) {
  const std::string_view t = Trim(upper_tail);
  return t.empty() || t == "/?" || t == "-?" || t == "/H" || t == "-H";
}

// The index of the first switch prefix word starts with, or kSwitchCount.
size_t MatchSwitch(std::string_view word) {
  for (size_t i = 0; i < kSwitchCount; ++i) {
    if (UpperCase(word.substr(0, kSwitchNames[i].size())) == kSwitchNames[i]) {
      return i;
    }
  }
  return kSwitchCount;
}

// Splits the upper-cased tail into switches and plain words. The typed tail
// is split in step with it (upper-casing moves no blank), so the file names
// keep the case they were typed in. False on a third plain word.
bool PCmdLine(std::string_view upper_tail, std::string_view typed_tail,
              SwitchValues& values, std::string& source, std::string& output) {
  for (;;) {
    const std::string_view word = NextArg(upper_tail);
    const std::string_view typed = NextArg(typed_tail);
    if (word.empty()) break;
    const size_t index = MatchSwitch(word);
    if (index < kSwitchCount) {
      values.text[index] = word.substr(kSwitchNames[index].size());
      values.given[index] = true;
      values.word[index] = word;
    } else if (source.empty()) {
      source = typed;
    } else if (output.empty()) {
      output = typed;
    } else {
      return false;
    }
  }
  return true;
}

// No short-form service exists here: every request fails and the source
// name is opened as typed.
bool ShortPathName(std::string_view /*path*/, std::string& /*result*/) {
  return false;
}

int16_t NumberOf(const std::string& value) { return ToInt16(NumVal(value)); }

// Sets every switch-given field in its fixed order, applying the CSV rule to
// the four texts as they are set.
void ApplySwitches(const SwitchValues& v, Settings& s) {
  s.ReadLineType = NumberOf(v.text[kReadType]);
  s.OutputFormat = NumberOf(v.text[kFormat]);
  s.EncodeFormat = NumberOf(v.text[kEncode]);
  s.MaxFieldSize = NumberOf(v.text[kMaxField]);
  s.CaseSensitive = NumberOf(v.text[kCase]);
  s.IgnoreBlankLines = NumberOf(v.text[kIgnoreBlank]) != 0 ? -1 : 0;
  s.RoutineName = v.text[kRoutine];

  const bool csv = s.OutputFormat == 0;
  s.FieldSeparator = DecodeCStr(v.text[kSeparator]);
  if (s.FieldSeparator.empty() || csv) s.FieldSeparator = ",";
  s.QuoteMark = DecodeCStr(v.text[kQuote]);
  if (csv) s.QuoteMark = "\"";
  s.LineTerminator = DecodeCStr(v.text[kTerminator]);
  if (s.LineTerminator.empty() || csv) s.LineTerminator = "\r\n";
  if (v.given[kWhite]) {
    s.WhiteSpace = DecodeCStr(v.text[kWhite]);
  } else {
    s.WhiteSpace = csv ? "\r" : "";
  }

  if (!v.text[kFalseText].empty()) s.XistFalseText = v.text[kFalseText];
  if (!v.text[kTrueText].empty()) s.XistTrueText = v.text[kTrueText];
  s.FieldHeaders = NumberOf(v.text[kHeaders]);
}

}  // namespace

std::string_view NextArg(std::string_view& tail) {
  const size_t blank = tail.find(' ');
  std::string_view word;
  if (blank == std::string_view::npos) {
    word = Trim(tail);
    tail = {};
  } else {
    word = Trim(tail.substr(0, blank + 1));
    tail = Trim(tail.substr(blank + 1));
  }
  return word;
}

CmdLine GetOptions(const std::vector<std::string>& args) {
  CmdLine cl;
  std::string typed_tail = ReadTail(args);
  cl.tail = UpperCase(typed_tail);

  // The classic screen answers its own requests, typed as the whole tail.
  std::string upper_tail = cl.tail;
  if (LongOptions(upper_tail, typed_tail, cl)) return cl;
  if (IsHelpRequest(cl.tail)) {
    cl.action = CmdLine::Action::Help;
    return cl;
  }

  SwitchValues values;
  std::string source, output;
  if (!PCmdLine(upper_tail, typed_tail, values, source, output)) {
    cl.action = CmdLine::Action::Error;
    cl.error = "ERROR! Command Line Error in SUB PCmdLine";
    return cl;
  }
  if (!source.empty() && IsLongName(source)) {
    std::string short_form;
    if (ShortPathName(source, short_form)) source = NulTrim(short_form);
  }
  Settings& s = cl.settings;
  s.SourceFile = source;
  s.OutputFile = output.empty() ? "CONS:" : output;
  ApplySwitches(values, s);
  for (size_t i = 0; i < kSwitchCount; ++i) {
    if (values.given[i]) {
      cl.typed_switches[std::string(kSwitchNames[i])] = values.word[i];
    }
  }
  return cl;
}

bool IsLongName(std::string_view name) {
  // The last component follows the last separator (a backslash, or a slash
  // as POSIX writes paths), else the first colon (a drive), else it is all.
  size_t start = 0;
  const size_t sep = name.find_last_of("\\/");
  if (sep != std::string_view::npos) {
    start = sep + 1;
  } else if (const size_t colon = name.find(':');
             colon != std::string_view::npos) {
    start = colon + 1;
  }
  const std::string_view last = name.substr(start);
  const size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return last.size() > 8;
  return dot > 8 || last.size() - dot - 1 > 3;
}

std::string NulTrim(std::string_view s) {
  const size_t first = s.find_first_not_of('\0');
  if (first == std::string_view::npos) return {};
  s = s.substr(first, s.find_last_not_of('\0') - first + 1);
  return std::string(Trim(s));
}

}  // namespace lorvex
