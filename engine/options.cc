/*
 * Applies one OPTS entry to the running settings. The option name is upper-cased and matched down
 * a chain of comparisons, and the branch that matches sets one field from the value operand.
 * Numbers are narrowed to 16 bits, separators and the like are decoded from their escaped form,
 * and the XIST texts are taken as written.
 */
#include "engine/options.h"

#include <string>
#include <string_view>

#include "base/text.h"

namespace lorvex {
namespace {

std::string_view OpText(const Program& prog, int64_t i, int k) {
  // An operand that is absent or outside the pool reads as empty, so a missing value acts like an
  // empty one.
  const int32_t r = prog.Op(i, k);
  if (r < 0 || r >= static_cast<int64_t>(prog.ParamStr.size())) return {};
  return prog.ParamStr[static_cast<size_t>(r)];
}

int16_t Number(std::string_view value) { return ToInt16(NumVal(value)); }

}  // namespace

void ApplyOpts(const Program& prog, int64_t i, Settings& settings) {
  const std::string_view raw = OpText(prog, i, 1);
  if (raw.empty() || raw[0] != '/') return;
  const std::string name = UpperCase(raw);
  const std::string_view value = OpText(prog, i, 3);
  // The CSV rule is applied at the moment of the change, with the output
  // format then in force.
  const bool csv = settings.OutputFormat == 0;
  if (name == "/C") {
    settings.CaseSensitive = Number(value);
  } else if (name == "/I") {
    // Any nonzero number is stored as -1: "5" gives -1, "0" gives 0.
    settings.IgnoreBlankLines = Number(value) != 0 ? -1 : 0;
  } else if (name == "/O") {
    settings.OutputFormat = Number(value);
  } else if (name == "/E") {
    settings.EncodeFormat = Number(value);
  } else if (name == "/L") {
    settings.MaxFieldSize = Number(value);
  } else if (name == "/T") {
    settings.LineTerminator = DecodeCStr(value);
    // The test follows the decoding, so it looks at the decoded text. /S works the same way.
    if (settings.LineTerminator.empty() || csv) settings.LineTerminator = "\r\n";
  } else if (name == "/S") {
    settings.FieldSeparator = DecodeCStr(value);
    if (settings.FieldSeparator.empty() || csv) settings.FieldSeparator = ",";
  } else if (name == "/Q") {
    settings.QuoteMark = DecodeCStr(value);
    // Unlike /T and /S, an empty value stays empty outside CSV.
    if (csv) settings.QuoteMark = "\"";
  } else if (name == "/W") {
    settings.WhiteSpace = DecodeCStr(value);
  } else if (name == "/X0") {
    settings.XistFalseText.assign(value);
  } else if (name == "/X1") {
    settings.XistTrueText.assign(value);
  }
  // "/F", "/H" and "/R" cannot change during the scan.
}

}  // namespace lorvex
