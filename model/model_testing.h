// Test helper: a routine built from entries given as a code, Op1 (a count
// for groups and IGNR) and a name in Op4, as the field walk, the record
// layout and the header line read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/program.h"

namespace lorvex::testing {

struct Line {
  FuncNum func;
  int32_t op1 = -1;
  std::string name = "";
};

// The routine of lines; a name makes HeaderFlag true.
inline Program BuildNamed(const std::vector<Line>& lines) {
  Program prog;
  for (const Line& l : lines) {
    RecDef e;
    e.func = l.func;
    e.op[0] = l.op1;
    if (!l.name.empty()) {
      e.op[3] = static_cast<int32_t>(prog.ParamStr.size());
      prog.ParamStr.push_back(l.name);
      std::string upper = l.name;
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      }
      prog.ParamUpper.push_back(upper);
      prog.HeaderFlag = true;
    }
    prog.RecDefs.push_back(e);
  }
  return prog;
}

}  // namespace lorvex::testing
