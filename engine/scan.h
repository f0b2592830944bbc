// ScanLog with its text size limit as a parameter, so that tests can reach
// the runaway-text stop without building texts of hundreds of megabytes.
// Internal to engine/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// max_steps and stop as ScanLimits has them (0, null: no bound, no stop).
ScanResult RunScan(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name, const ProgressHook& progress,
                   size_t max_text, int64_t max_steps = 0,
                   const ScanTrace* trace = nullptr,
                   const volatile std::sig_atomic_t* stop = nullptr);

}  // namespace lorvex
