// The routine compiler: one routine line becomes one entry of the program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/config.h"

namespace lorvex {
namespace {

// Text references are stored in 32-bit operands; a pool that ever reached
// this size stores no more texts (the operand then reads as absent).
constexpr size_t kPoolLimit = std::numeric_limits<int32_t>::max();

bool IsComment(std::string_view line) {
  std::string_view t = Trim(line);
  return !t.empty() && t.front() == ';';
}

bool IsSectionHeader(std::string_view line) {
  std::string_view t = Trim(line);
  return !t.empty() && t.front() == '[';
}

// Stores a text operand and returns its pool index.
int32_t AddText(Program& prog, std::string text) {
  if (prog.ParamStr.size() >= kPoolLimit) return -1;
  prog.ParamUpper.push_back(UpperCase(text));
  prog.ParamStr.push_back(std::move(text));
  return static_cast<int32_t>(prog.ParamStr.size() - 1);
}

// An optional text: an empty token is absent and takes no pool slot; a
// given one is a field name or a date pattern, so a header line can exist.
int32_t AddOptText(Program& prog, std::string text) {
  if (text.empty()) return -1;
  prog.HeaderFlag = true;
  return AddText(prog, std::move(text));
}

void RaiseAhead(Program& prog, int64_t n) {
  prog.MaxAhead = std::max(prog.MaxAhead, n);
}

void RaiseBehind(Program& prog, int64_t n) {
  prog.MaxBehind = std::max(prog.MaxBehind, n);
}

// Raises the line-window maxima for the lines the entry may look at.
// Number operands are 16-bit values, so their negation fits in int64_t.
void ApplyWindowEffect(Program& prog, const RecDef& e) {
  const int64_t op1 = e.op[0];
  switch (e.func) {
    case FuncNum::Ongo:
      if (op1 < 0) RaiseBehind(prog, -op1);
      break;
    case FuncNum::Ldec:
      RaiseBehind(prog, 1);
      break;
    case FuncNum::Linc:
      RaiseAhead(prog, 1);
      break;
    case FuncNum::Next:
      RaiseAhead(prog, std::llabs(op1));
      break;
    case FuncNum::Prev:
      RaiseBehind(prog, std::llabs(op1));
      break;
    case FuncNum::Xist:
      for (int64_t v : {int64_t{e.op[1]}, int64_t{e.op[2]}}) {
        if (v < 0) {
          RaiseBehind(prog, -v);
        } else {
          RaiseAhead(prog, v);
        }
      }
      break;
    default:
      break;
  }
}

// Compiles one command line; false when its mnemonic is unknown.
bool CompileLine(std::string_view line, Program& prog) {
  const Mnemonic* m = FindMnemonic(UpperCase(NextToken(line)));
  if (m == nullptr) return false;
  RecDef e;
  e.func = m->code;
  for (int k = 0; k < 4; ++k) {
    switch (m->ops[k]) {
      case OpKind::Unused:
        break;
      case OpKind::Number:
        e.op[k] = ToInt16(NumVal(NextToken(line)));
        break;
      case OpKind::Text:
        e.op[k] = AddText(prog, NextToken(line));
        break;
      case OpKind::OptText:
        e.op[k] = AddOptText(prog, NextToken(line));
        break;
    }
  }
  ApplyWindowEffect(prog, e);
  prog.RecDefs.push_back(e);
  return true;
}

}  // namespace

Program CompileRoutine(LineSource& src) {
  Program prog;
  prog.HeaderFlag = false;
  std::string line;
  while (src.Read(line)) {
    // Comment lines are skipped; a blank line stops the skipping.
    while (IsComment(line) && !src.AtEnd()) src.Read(line);
    // The file's last line is never compiled.
    if (Trim(line).empty() || src.AtEnd()) break;
    if (IsSectionHeader(line)) break;
    CompileLine(line, prog);
  }
  prog.WinTop = prog.MaxAhead + prog.MaxBehind + 2;
  return prog;
}

}  // namespace lorvex
