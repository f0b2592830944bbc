// The scan engine: ScanLog runs the compiled routine once per source line
// through the line window, and the record writer turns each closed block into
// one output record. It reads a ByteSource and writes through an Output, so
// that tests run it over in-memory streams.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "model/program.h"
#include "model/settings.h"
#include "output/sink.h"
#include "source/byte_source.h"

namespace lorvex {

class LookupFiles;

// How a scan ended. On failure, message holds the one or two lines to print
// and status the exit status.
struct ScanResult {
  bool ok = true;
  std::string message;  // lines, each ended by '\n'
  int status = 0;
  // The step bound of ScanLimits ended the scan (never without a bound).
  bool cut_short = false;
};

// The largest text a routine may build (a CONC, an APND).
inline constexpr size_t kMaxFieldText = size_t{256} << 20;

// Bounds for a harness that runs routines nobody checked (a fuzzer); the
// program itself runs with the defaults, which bound nothing new.
struct ScanLimits {
  // A routine may loop without end (a guard that jumps backwards, an UNTL
  // loop or a pass that steps back over the line it started on). Above 0,
  // the scan stops as at the end of the source, with the records written so
  // far, once it has begun this many steps: passes, backward guard jumps and
  // UNTL repetitions together. Between two steps a pass runs each entry at
  // most once, so this bounds the whole scan. While a bound is set, a
  // routine of EACH blocks runs a pass on every line (the passes over lines
  // without a trigger count too).
  int64_t max_steps = 0;
  // A text that would grow past this stops the scan with the runaway-text
  // message.
  size_t max_text = kMaxFieldText;
  // Not 0 (set by a signal handler, say) asks the scan to stop: it then
  // ends before its next pass, with the records written so far and without
  // the pass the end of the source would give. A read of the source that
  // fails because of it (a source gives no more bytes once it is set, and
  // breaks off a wait for them) ends the pass it was made in and is no read
  // failure.
  const std::atomic<int>* stop = nullptr;
};

// A traced run: for each source line in first..last (last 0: to the end)
// that is current, the line and then every entry run with what it did
// (texts, scan columns, a guard's decision, the lines FIND reads on to,
// the record written), as lines ended by '\n' handed to put. The records
// are the same bytes as without it; lines are then read one by one, never
// passed over in the read buffer.
struct ScanTrace {
  int64_t first = 1;
  int64_t last = 0;
  std::function<void(std::string_view)> put;
  // Per entry, where it was written ("routines.ini:12"), put before it in
  // the trace; empty or short: entries are named by number only.
  std::vector<std::string> where;
};

// Runs the routine over the source until it is exhausted (or an UNTL ends the
// scan), writing records to out. settings changes through OPTS. source_name
// and output_name appear in read and write error messages.
ScanResult ScanLog(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name,
                   const ProgressHook& progress = nullptr,
                   const ScanLimits& limits = {},
                   const ScanTrace* trace = nullptr);

}  // namespace lorvex
