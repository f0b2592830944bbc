// The scan in parts: a text-mode source held in a file of known size is cut
// at line starts into parts, each part is scanned by a worker thread with
// its own reader, window and output buffer, and the records are written in
// the source's order. For a routine that SplitRuleOf finds splittable it
// writes the bytes, messages and status of one scan of the whole source.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "model/program.h"
#include "model/settings.h"
#include "output/sink.h"
#include "source/byte_source.h"

namespace lorvex {

// Bytes read by offset, from any thread at once (pread on a file).
class PartFile {
 public:
  virtual ~PartFile() = default;
  virtual int64_t Size() const = 0;
  // Up to len bytes at offset (0 at the end), or -1 with errno set.
  virtual long ReadAt(int64_t offset, char* buf, size_t len) = 0;
};

struct PartOptions {
  int jobs = 2;                          // worker threads
  int64_t part_size = int64_t{4} << 20;  // the bytes of a part, about
  // When not empty, the places to cut at instead (each moved on to the
  // next line start, see LineStartAtOrAfter); tests choose them.
  std::vector<int64_t> cuts;
  // The most output bytes a part holds before its worker waits.
  size_t queue_bytes = size_t{2} << 20;
  // The largest text a routine may build (tests reach the limit with less).
  size_t max_text = kMaxFieldText;
  // As ScanLimits::stop: once set, every part's scan ends before its next
  // pass, and the records are written up to the end of the part being
  // written (a prefix of the records of one scan, ending on a record).
  const std::atomic<int>* stop = nullptr;
};

// The first offset at or after at where a text-mode line starts: just past
// a LF, or past a CR that no LF or NUL follows; the file's size when there
// is none. -1 when a read fails.
int64_t LineStartAtOrAfter(PartFile& file, int64_t at);

// The fewest bytes a source must have for the driver to scan it in parts.
inline constexpr int64_t kPartsThreshold = int64_t{16} << 20;

// Scans file in parts (see above) and writes the records to out; progress
// (may be empty) is told the whole source's position as the records are
// written. The routine must be splittable and the settings in text mode.
ScanResult ScanInParts(const Program& prog, const Settings& settings,
                       PartFile& file, Output& out,
                       const std::string& source_name,
                       const std::string& output_name,
                       const ProgressHook& progress, const PartOptions& opts);

}  // namespace lorvex
