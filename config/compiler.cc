// The routine compiler: one routine line becomes one entry of the program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/config.h"
#include "config/trace.h"

namespace lorvex {
namespace {

// Text references are stored in 32-bit operands; a pool that ever reached
// this size stores no more texts (the operand then reads as absent).
constexpr size_t kPoolLimit = std::numeric_limits<int32_t>::max();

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

// Cuts the next token; a traced line keeps it and what the cut met.
std::string Cut(std::string_view& line, RoutineLine* traced) {
  if (traced == nullptr) return NextToken(line);
  TokenCut cut;
  std::string token = NextToken(line, &cut);
  const bool before = !traced->operand_cuts.empty()
                          ? traced->operand_cuts.back().more
                          : traced->mnemonic_cut.more;
  if (before) ++traced->given;
  traced->operands.push_back(token);
  traced->operand_cuts.push_back(cut);
  return token;
}

// Compiles one command line; false when its mnemonic is unknown. traced,
// when given, receives its tokens.
bool CompileLine(std::string_view line, Program& prog, RoutineLine* traced) {
  std::string mnemonic;
  if (traced == nullptr) {
    mnemonic = NextToken(line);
  } else {
    mnemonic = NextToken(line, &traced->mnemonic_cut);
    traced->mnemonic = mnemonic;
  }
  const Mnemonic* m = FindMnemonic(UpperCase(mnemonic));
  if (m == nullptr) return false;
  RecDef e;
  e.func = m->code;
  for (int k = 0; k < 4; ++k) {
    switch (m->ops[k]) {
      case OpKind::Unused:
        break;
      case OpKind::Number:
        e.op[k] = ToInt16(NumVal(Cut(line, traced)));
        break;
      case OpKind::Text:
        e.op[k] = AddText(prog, Cut(line, traced));
        break;
      case OpKind::OptText:
        e.op[k] = AddOptText(prog, Cut(line, traced));
        break;
    }
  }
  if (traced != nullptr) {
    traced->rest = line;
    // The tokens after the last one read, which nothing reads.
    bool more = traced->operand_cuts.empty() ? traced->mnemonic_cut.more
                                             : traced->operand_cuts.back().more;
    while (more) {
      ++traced->given;
      TokenCut cut;
      NextToken(line, &cut);
      more = cut.more;
    }
  }
  ApplyWindowEffect(prog, e);
  prog.RecDefs.push_back(e);
  return true;
}

// After a blank line ended the routine: the lines up to the next section
// header, for a reader that looks for commands cut off by it.
void TraceAfterEnd(LineSource& src, std::vector<RoutineLine>& lines) {
  std::string line;
  while (src.Read(line)) {
    if (IsSectionLine(line)) return;
    RoutineLine traced;
    traced.number = src.LineNumber();
    traced.text = line;
    if (Trim(line).empty()) {
      traced.use = LineUse::kBlankEnd;
    } else if (IsCommentLine(line)) {
      traced.use = LineUse::kComment;
    } else {
      traced.use = LineUse::kAfterEnd;
      std::string_view rest = line;
      traced.mnemonic = NextToken(rest, &traced.mnemonic_cut);
    }
    lines.push_back(std::move(traced));
  }
}

}  // namespace

bool IsCommentLine(std::string_view line) {
  std::string_view t = Trim(line);
  return !t.empty() && t.front() == ';';
}

bool IsSectionLine(std::string_view line) {
  std::string_view t = Trim(line);
  return !t.empty() && t.front() == '[';
}

Program CompileRoutine(LineSource& src, std::vector<RoutineLine>* lines) {
  Program prog;
  prog.HeaderFlag = false;
  std::string line;
  // A traced line: its number and text, taken as use.
  auto trace = [&](LineUse use) -> RoutineLine* {
    if (lines == nullptr) return nullptr;
    RoutineLine& traced = lines->emplace_back();
    traced.number = src.LineNumber();
    traced.text = line;
    traced.use = use;
    return &traced;
  };
  while (src.Read(line)) {
    // Comment lines are skipped; a blank line stops the skipping.
    while (IsCommentLine(line) && !src.AtEnd()) {
      trace(LineUse::kComment);
      src.Read(line);
    }
    // The file's last line is never compiled.
    if (Trim(line).empty()) {
      trace(LineUse::kBlankEnd);
      if (lines != nullptr) TraceAfterEnd(src, *lines);
      break;
    }
    if (src.AtEnd()) {
      trace(IsCommentLine(line)   ? LineUse::kComment
            : IsSectionLine(line) ? LineUse::kSectionEnd
                                  : LineUse::kLastLine);
      break;
    }
    if (IsSectionLine(line)) {
      trace(LineUse::kSectionEnd);
      break;
    }
    RoutineLine* traced = trace(LineUse::kEntry);
    if (CompileLine(line, prog, traced)) {
      if (traced != nullptr) traced->entry = prog.RecCount() - 1;
    } else if (traced != nullptr) {
      traced->use = LineUse::kUnknown;
    }
  }
  prog.WinTop = prog.MaxAhead + prog.MaxBehind + 2;
  return prog;
}

}  // namespace lorvex
