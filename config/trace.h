// Where the parts of a loaded routine came from: the lines of Lorvex.Ini and
// of the routine file as the reader and the compiler took them, for the
// checks of --check. Filled only on request: a run never makes one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"

namespace lorvex {

// How the compiler took one line of a routine file.
enum class LineUse : uint8_t {
  kEntry,       // compiled into an entry
  kComment,     // a comment line, skipped
  kUnknown,     // its first token is no mnemonic: it gives no entry
  kBlankEnd,    // a blank line: the routine ends at it
  kSectionEnd,  // a line starting with "[": the routine ends at it
  kLastLine,    // the file's last line, never compiled: the routine ends
  kAfterEnd,    // a line after a blank line that ended the routine, before
                // the next "[" line (a comment or blank line there is
                // kComment or kBlankEnd)
};

// One line of the routine as the compiler read it: its tokens as cut (the
// mnemonic, then one per operand the mnemonic reads, Op1 to Op4 without
// the unused ones).
struct RoutineLine {
  int64_t number = 0;  // 1-based in the routine file
  std::string text;
  LineUse use = LineUse::kEntry;
  int64_t entry = -1;  // kEntry: its index
  std::string mnemonic;
  TokenCut mnemonic_cut;
  std::vector<std::string> operands;
  std::vector<TokenCut> operand_cuts;
  int given = 0;     // tokens the line holds after the mnemonic
  std::string rest;  // the text after the last operand read (ignored)
};

// One line of the routine list: label=NAME,file.
struct ListEntry {
  int64_t line = 0;
  std::string name;
  std::string file;
};

// Where every part of a loaded routine came from, for --check. ReadIniFile
// fills it only when it is given one, so a run pays nothing for it. Line
// numbers are 1-based; 0 stands for "not reached".
struct LoadTrace {
  int64_t options_line = 0;  // [OPTIONS]
  // The lines the options section read after its header, as written; the
  // last is the blank line that ended it, unless the file ended first.
  std::vector<std::pair<int64_t, std::string>> option_lines;
  // The lines read after the options section while looking for
  // [ROUTINES], as written.
  std::vector<std::pair<int64_t, std::string>> between_lines;
  int64_t routines_line = 0;   // [ROUTINES]
  int64_t functions_line = 0;  // the FUNCTIONS line
  std::vector<ListEntry> entries;  // the routine list read, up to the match
  int64_t entry_line = 0;          // the entry that named the routine
  std::string routine_path;        // the routine file as it was opened
  bool routine_opened = false;
  int64_t header_line = 0;     // the routine's header, also when it is the
                               // file's last line (then no routine is read)
  std::vector<RoutineLine> lines;  // the lines after the header
};

}  // namespace lorvex
