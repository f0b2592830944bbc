// A plain reference interpreter of the routine language, for tests only: one
// source line at a time, every text a copy, no buffers shared with the
// reader, no caching. It reads a compiled Program and gives the bytes a scan
// writes, its ending message and status, and the lookup-file warnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/program.h"
#include "model/settings.h"

namespace lorvex::reference {

struct Input {
  const Program* prog = nullptr;
  Settings settings;
  std::string source;
  // Lookup files by the name a LKUP entry writes; a name not here cannot be
  // opened.
  std::map<std::string, std::string> lookup_files;
  // The largest text a routine may build.
  size_t max_text = size_t{256} << 20;
  // Entries executed plus lines read before the run is given up.
  int64_t step_budget = 100000;
};

struct Result {
  std::string out;
  bool ok = true;
  std::string message;
  int status = 0;
  std::vector<std::string> warnings;
  bool out_of_steps = false;  // the run was given up: nothing else is valid
  // Set when, with the source exhausted, a line ahead that had its pass was
  // stepped over so that a line read ahead behind it got its pass.
  bool passed_line_skipped = false;
  // Set when stepping back kept lines read ahead past what the ring holds
  // beside the lines behind (which lines survive is not settled).
  bool ring_full = false;
  // What the run did, for a coverage count.
  std::set<FuncNum> executed;
  std::set<int> record_formats;  // OutputFormat of each record written
  int64_t records = 0;
};

Result Run(const Input& in);

}  // namespace lorvex::reference
