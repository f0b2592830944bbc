// ScanLog with its text size limit as a parameter, so that tests can reach
// the runaway-text stop without building texts of hundreds of megabytes.
// Internal to engine/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "model/program.h"

namespace lorvex {

// ScanPos stays well inside int64_t, whatever a routine adds to it.
inline constexpr int64_t kPosLimit = int64_t{1} << 62;

// The scan column after HOME, LEND, LNLT or LNRT (count: the entry's Op1)
// moves it from pos. A negative LNLT count moves right, as far as LNRT may.
inline int64_t MovedScanPos(FuncNum f, int64_t pos, int64_t count) {
  switch (f) {
    case FuncNum::Home:
      return 1;
    case FuncNum::Lend:
      return -1;
    case FuncNum::Lnlt:
      return std::clamp<int64_t>(pos - count, 1, kPosLimit);
    case FuncNum::Lnrt:
      return std::clamp<int64_t>(pos + count, -kPosLimit, kPosLimit);
    default:
      return pos;
  }
}

// The back-offsets of a CONC list: each ";" item's number, sign dropped.
std::vector<int64_t> ConcOffsets(std::string_view list);

// One part of a source scanned in parts (see engine/parallel.h): the source
// given to RunScan holds the part, the lines before it that the window shows
// behind its first line, and lines after it that the window reads ahead.
struct ScanPart {
  // Lines read first without a pass: they stand behind the part's first line.
  int64_t lines_before = 0;
  // The source offset just past the part's last line. The scan ends, as at
  // the end of the source but without that pass, before a pass whose line
  // ends past it, and when a pass's FIND reads on past it. -1: the part runs
  // to the end of the source (its last pass is the source's last).
  int64_t end = -1;
  // The columns the first pass starts from.
  int64_t scan_pos = 0;
  int64_t last_end = 0;
  // Called after each of the first `watch` passes with the columns it left;
  // false ends the scan there.
  std::function<bool(int64_t scan_pos, int64_t last_end)> after_pass;
  int64_t watch = 0;
  // Set by the scan: the columns its last pass left.
  int64_t end_scan_pos = 0;
  int64_t end_last_end = 0;
};

// max_steps and stop as ScanLimits has them (0, null: no bound, no stop).
ScanResult RunScan(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name, const ProgressHook& progress,
                   size_t max_text, int64_t max_steps = 0,
                   const ScanTrace* trace = nullptr,
                   const std::atomic<int>* stop = nullptr,
                   ScanPart* part = nullptr);

}  // namespace lorvex
