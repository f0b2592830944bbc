// The checks of --check: what a routine, Lorvex.Ini and the command line do
// that their writer most likely did not mean, worked out from what the
// reader and the compiler saw (config/trace.h). Each check returns its
// findings and prints nothing; a finding says in one line what happens and
// how to avoid it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

struct LoadTrace;

struct Finding {
  std::string file;  // the file as it was opened; empty for the command line
  int64_t line = 0;  // 1-based line in file
  std::string text;
};

// What a check may learn of a path without opening it for writing.
struct FileInfo {
  bool exists = false;
  bool directory = false;
  bool readable = false;  // it can be opened for reading
  uint64_t device = 0;
  uint64_t inode = 0;
};
using FileProbe = std::function<FileInfo(const std::string& path)>;

// Lorvex.Ini (config_path, as it was opened) as the reader went through it:
// option lines it ignores or reads otherwise than they look, keys that
// replace a switch of typed (CmdLine::typed_switches), option lines it never
// reaches, and (when the routine comes from its list, not from a file named
// on the command line) why the routine list did not give routine_name.
std::vector<Finding> CheckConfig(
    const LoadTrace& trace, const std::string& config_path,
    const std::map<std::string, std::string>& typed,
    std::string_view routine_name, bool from_list = true);

// The routine file's lines as the compiler took them: lines that gave no
// entry and why, operands cut otherwise than they look or in a number that
// does not fit the command, and the routine's end.
std::vector<Finding> CheckRoutineLines(const LoadTrace& trace,
                                       std::string_view routine_name);

// The compiled entries of prog (compiled from trace.lines): counts, jumps,
// offsets and partners that name no entry or do nothing, captures that
// start from a position the previous line left, DATE patterns, lookup
// files (opens tells whether a LKUP file name can be opened).
std::vector<Finding> CheckEntries(
    const Program& prog, const LoadTrace& trace,
    const std::function<bool(std::string_view name)>& opens);

// The source and output on the command line: a missing or unreadable
// source, names that look like a mistyped switch, an output that a run
// refuses (the source, or one of inputs: the paths of the files the run
// reads) or cannot create. Nothing is opened for writing.
std::vector<Finding> CheckRunFiles(const Settings& settings,
                                   const std::vector<std::string>& inputs,
                                   const FileProbe& probe);

// Whether a plain word looks like a switch typed wrong: "/" or "-", a letter
// and a digit run or a second letter, maybe a colon and more ("/O4",
// "/Z:1", "-o"), and no further "/".
bool LooksLikeSwitch(std::string_view word);

// The names of the operands a command reads, in the order the line gives
// them ("start marker", "end marker", "name").
std::vector<std::string_view> OperandNames(FuncNum code);

}  // namespace lorvex
