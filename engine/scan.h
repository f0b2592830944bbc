// ScanLog with its text size limit as a parameter, so that tests can reach
// the runaway-text stop without building texts of hundreds of megabytes,
// and with the scan of one-FIND-block routines allowed or not, so that tests
// can hold it against the general scan.
// Internal to engine/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace lorvex {

// ScanPos stays well inside int64_t, whatever a routine adds to it.
inline constexpr int64_t kPosLimit = int64_t{1} << 62;

// The largest text a routine may build (a CONC, an APND).
inline constexpr size_t kMaxFieldText = size_t{256} << 20;

ScanResult RunScan(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name, const ProgressHook& progress,
                   size_t max_text, bool allow_fast = true);

}  // namespace lorvex
