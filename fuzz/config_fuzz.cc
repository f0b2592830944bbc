// Lorvex.Ini's [OPTIONS] reader and the routine lookup over one text.
//
// Input: routine name RS Lorvex.Ini RS routine file (RS is byte 0x1E). An
// empty routine file part stands for a routine file that cannot be opened.
// Checked: a failure is one of the three lookup messages and leaves the
// routine as it was; a success reads the routine file once, from the
// program directory, and gives a routine with the compiler's invariants;
// every option holds a value its key can give, and the options without a
// key are untouched. Read again with its trace for --check, it gives the
// same result, and the checks give findings of one line each.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "config/check.h"
#include "config/config.h"
#include "config/trace.h"
#include "files/files.h"
#include "fuzz/fuzz_common.h"

namespace {

// No such directory exists, so the file names are resolved as written
// without a look at the disk beyond the root.
constexpr char kProgDir[] = "/nonexistent-lorvex-fuzz/";

bool IsTruth(int16_t v) { return v == 0 || v == -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  std::vector<std::string> parts = SplitParts(data, size, 3);
  std::string& ini_text = parts[1];
  std::string& routine_text = parts[2];
  CleanTextFile(ini_text);
  const bool routine_opens = !routine_text.empty();
  CleanTextFile(routine_text);

  Settings settings;
  settings.RoutineName = parts[0];
  const Settings before = settings;
  std::vector<std::string> asked;
  FileReader read = [&](const std::string& path) -> std::optional<std::string> {
    asked.push_back(path);
    if (!routine_opens) return std::nullopt;
    return routine_text;
  };
  LineSource ini(ini_text);
  Program prog;
  const std::optional<ConfigError> err =
      ReadIniFile(ini, settings, kProgDir, read, prog);

  FUZZ_CHECK(asked.size() <= 1, std::to_string(asked.size()));
  if (err) {
    const std::string& m = err->message;
    FUZZ_CHECK(!m.empty() && m.back() == '\n', Show(m));
    const bool known = m.starts_with("Couldn't Find Routine: '") ||
                       m.starts_with("ERROR! Couldn't Open Ini File '") ||
                       m.starts_with("ERROR! Parse Routine '");
    FUZZ_CHECK(known, Show(m));
    FUZZ_CHECK(prog.RecCount() == 0 && prog.ParamStr.empty(), Show(m));
  } else {
    FUZZ_CHECK(asked.size() == 1 && routine_opens, "");
    FUZZ_CHECK(asked[0].starts_with(kProgDir), Show(asked[0]));
    CheckProgram(prog);
  }

  FUZZ_CHECK(IsTruth(settings.CaseSensitive), "");
  FUZZ_CHECK(IsTruth(settings.IgnoreBlankLines), "");
  FUZZ_CHECK(settings.OutputFormat >= 0 && settings.OutputFormat <= 4, "");
  FUZZ_CHECK(settings.EncodeFormat == 0 || settings.EncodeFormat == 1, "");
  FUZZ_CHECK(settings.RoutineName == before.RoutineName &&
                 settings.XistFalseText == before.XistFalseText &&
                 settings.XistTrueText == before.XistTrueText &&
                 settings.FieldHeaders == before.FieldHeaders &&
                 settings.ReadLineType == before.ReadLineType &&
                 settings.SourceFile == before.SourceFile &&
                 settings.OutputFile == before.OutputFile,
             "");

  {
    Settings traced_settings = before;
    Program traced_prog;
    LoadTrace trace;
    LineSource again(ini_text);
    const std::optional<ConfigError> traced_err = ReadIniFile(
        again, traced_settings, kProgDir, read, traced_prog, &trace);
    FUZZ_CHECK(traced_err.has_value() == err.has_value() &&
                   (!err || traced_err->message == err->message) &&
                   traced_prog.RecDefs.size() == prog.RecDefs.size() &&
                   traced_prog.ParamStr == prog.ParamStr &&
                   traced_settings.OutputFormat == settings.OutputFormat &&
                   traced_settings.FieldSeparator == settings.FieldSeparator,
               "the traced reading differs");
    std::vector<Finding> findings =
        CheckConfig(trace, "Lorvex.Ini", {{"/O:", "/O:4"}, {"/C:", "/C:1"}},
                    settings.RoutineName);
    if (trace.header_line != 0) {
      for (Finding& f : CheckRoutineLines(trace, settings.RoutineName)) {
        findings.push_back(std::move(f));
      }
    }
    for (const Finding& f : findings) {
      FUZZ_CHECK(!f.text.empty() &&
                     f.text.find_first_of("\r\n") == std::string::npos,
                 Show(f.text));
    }
  }

  // Each line on its own as an option line.
  LineSource lines(ini_text);
  std::string line;
  Settings one;
  while (lines.Read(line)) ApplyOptionLine(line, one);
  return 0;
}
