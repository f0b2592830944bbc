// The words of a traced run (see ScanTrace): texts quoted so that each
// trace line stays one line, and entries named as the routine writes them.
// Internal to engine/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/program.h"

namespace lorvex {

// text in double quotes, with the backslash, the quote mark and the control
// bytes escaped (\t, \r, \n, \xHH); a text longer than limit is cut there
// and followed by its length.
std::string TraceText(std::string_view text, size_t limit = 4096);

// "#5 FROM "[","]"": the entry's number (from 1), its mnemonic and the
// operands it reads (numbers as compiled, texts quoted), field name left out.
std::string EntryLabel(const Program& prog, int64_t i);

}  // namespace lorvex
