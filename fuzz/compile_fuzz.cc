// The routine compiler: routine text in (the lines after a routine's
// header), the compiled routine's invariants checked. Line ends are CR LF,
// a lone CR or a lone LF alike, so the same text with its line feeds
// written the other two ways compiles to the same routine. The header line
// and the record layout of the result are built too: every field has a
// name and a JSON key, and no two keys of a record are the same. Compiled
// with its trace for --check, it gives the same routine, and the checks of
// its lines and entries each give a finding of one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "config/check.h"
#include "config/config.h"
#include "config/trace.h"
#include "driver/driver.h"
#include "engine/engine.h"
#include "fuzz/fuzz_common.h"
#include "model/layout.h"

namespace lorvex::fuzz {
namespace {

bool SameProgram(const Program& a, const Program& b) {
  if (a.RecCount() != b.RecCount() || a.ParamStr != b.ParamStr ||
      a.MaxAhead != b.MaxAhead || a.MaxBehind != b.MaxBehind ||
      a.WinTop != b.WinTop || a.HeaderFlag != b.HeaderFlag) {
    return false;
  }
  for (int64_t i = 0; i < a.RecCount(); ++i) {
    const RecDef& x = a.RecDefs[static_cast<size_t>(i)];
    const RecDef& y = b.RecDefs[static_cast<size_t>(i)];
    if (x.func != y.func) return false;
    for (int k = 0; k < 4; ++k) {
      if (x.op[k] != y.op[k]) return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const std::string text(reinterpret_cast<const char*>(data), size);
  LineSource src(text);
  const Program prog = CompileRoutine(src);
  CheckProgram(prog);

  LoadTrace trace;
  trace.header_line = 1;
  {
    LineSource traced(text);
    FUZZ_CHECK(SameProgram(prog, CompileRoutine(traced, &trace.lines)),
               "the traced compile differs");
    std::vector<Finding> findings = CheckRoutineLines(trace, "R");
    for (Finding& f : CheckEntries(prog, trace, [](std::string_view name) {
           return name.size() % 2 == 0;
         })) {
      findings.push_back(std::move(f));
    }
    for (const Finding& f : findings) {
      FUZZ_CHECK(!f.text.empty() &&
                     f.text.find_first_of("\r\n") == std::string::npos &&
                     f.line >= 1,
                 Show(f.text));
    }
  }

  if (text.find('\r') == std::string::npos) {
    for (const char* end : {"\r\n", "\r"}) {
      LineSource other(LineFeedsAs(text, end));
      FUZZ_CHECK(SameProgram(prog, CompileRoutine(other)),
                 std::string("line ends ") + Show(end));
    }
  }

  for (int16_t format = 0; format <= 4; ++format) {
    Settings s;
    s.OutputFormat = format;
    s.EncodeFormat = format == 2 ? 1 : 0;
    const std::string header = HeaderLine(prog, s);
    FUZZ_CHECK(header.size() >= 2 && header.ends_with("\r\n"), Show(header));
  }
  RecordLayout layout(prog);
  const RecordLayout::Record& r = layout.Keyed(0, prog.RecCount() - 1);
  FUZZ_CHECK(!r.fields.empty() && r.names.size() == r.fields.size() &&
                 r.keys.size() == r.fields.size(),
             std::to_string(r.fields.size()));
  const std::unordered_set<std::string> keys(r.keys.begin(), r.keys.end());
  FUZZ_CHECK(keys.size() == r.keys.size(), "a JSON key given twice");
  return 0;
}
