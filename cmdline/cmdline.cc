// The command tail, the long options, the switch parser and the settings it
// fills.
#include "cmdline/cmdline.h"

#include <array>
#include <cstddef>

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

// The program's own "--" words, looked at left to right before anything else;
// the first one met decides. False when the tail holds none.
bool LongOption(std::string_view upper_tail, CmdLine& cl) {
  std::string_view rest = upper_tail;
  for (std::string_view word = NextArg(rest); !word.empty();
       word = NextArg(rest)) {
    if (word.substr(0, 2) != "--") continue;
    if (word == "--HELP") {
      cl.action = CmdLine::Action::Help;
    } else if (word == "--VERSION") {
      cl.action = CmdLine::Action::Version;
    } else {
      cl.action = CmdLine::Action::Error;
      cl.error = "ERROR! Unknown Option: '" + std::string(word) + "'";
    }
    return true;
  }
  return false;
}

// Takes every "--jobs=N" word (N from 1 to 64) out of the typed tail; the
// last one gives the number of workers. False, with the message, on a bad
// number. The tail stays as typed when it holds none.
bool TakeJobs(std::string& typed_tail, int& jobs, std::string& error) {
  constexpr std::string_view kJobs = "--JOBS=";
  std::string_view rest = typed_tail;
  std::string kept;
  bool found = false;
  for (std::string_view word = NextArg(rest); !word.empty();
       word = NextArg(rest)) {
    const std::string upper = UpperCase(word);
    if (upper.substr(0, kJobs.size()) != kJobs) {
      if (!kept.empty()) kept += ' ';
      kept += word;
      continue;
    }
    found = true;
    const std::string_view n = std::string_view(upper).substr(kJobs.size());
    int v = 0;
    bool ok = !n.empty() && n.size() <= 2;
    for (const char c : n) {
      ok = ok && c >= '0' && c <= '9';
      v = v * 10 + (c - '0');
    }
    if (!ok || v < 1 || v > 64) {
      error = "ERROR! Bad Number of Jobs: '" + upper + "'";
      return false;
    }
    jobs = v;
  }
  if (found) typed_tail = kept;
  return true;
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

CmdLine GetOptions(const std::vector<std::string>& args,
                   std::string_view prog_dir) {
  CmdLine cl;
  cl.config_path = std::string(prog_dir) + "Lorvex.Ini";
  std::string typed_tail = ReadTail(args);
  if (!TakeJobs(typed_tail, cl.jobs, cl.error)) {
    cl.tail = UpperCase(typed_tail);
    cl.action = CmdLine::Action::Error;
    return cl;
  }
  cl.tail = UpperCase(typed_tail);

  if (LongOption(cl.tail, cl)) return cl;
  if (IsHelpRequest(cl.tail)) {
    cl.action = CmdLine::Action::Help;
    return cl;
  }

  SwitchValues values;
  std::string source, output;
  if (!PCmdLine(cl.tail, typed_tail, values, source, output)) {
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
