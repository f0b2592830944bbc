// The scan engine: ScanLog runs the compiled routine once per source line
// through the line window, and the record writer turns each closed block into
// one output record. Byte sources and sinks are small interfaces so that tests
// run the engine over in-memory streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/bytes.h"
#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

class LookupFiles;

// Where source bytes come from. Read returns the bytes read (0 at the end),
// or -1 with errno set on a failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual long Read(char* buf, size_t len) = 0;
  // True when a read may wait for more input (a pipe or terminal): the
  // output is flushed before each such read.
  virtual bool MayWait() const { return false; }
};

// Where output bytes go. Write returns false with errno set on a failure.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const char* data, size_t len) = 0;
};

// A source over a file descriptor, and a sink over one.
std::unique_ptr<ByteSource> FdSource(int fd);
std::unique_ptr<ByteSink> FdSink(int fd);

// One buffered writer in front of a sink; it remembers the first failure.
class Output {
 public:
  explicit Output(ByteSink& sink);
  ~Output();  // does not flush: the caller decides
  void Put(std::string_view s);
  bool Flush();
  // The bytes not yet written, for a record built in place: append to it,
  // then call Added (which drops the bytes after a failure and writes a
  // full block).
  RecordBuf& Pending() { return buf_; }
  void Added() {
    if (failed_) {
      buf_.clear();
    } else if (buf_.size() >= kBlock) {
      Flush();
    }
  }
  bool Failed() const { return failed_; }
  int Error() const { return errno_; }

 private:
  // Output goes to the sink in blocks of this size: fewer, larger writes
  // cost the kernel less per byte than 64 KiB ones did.
  static constexpr size_t kBlock = size_t{256} << 10;
  ByteSink& sink_;
  RecordBuf buf_;
  bool failed_ = false;
  int errno_ = 0;
};

// One field as the current OutputFormat writes it (CSV quoting, FIXED width,
// DELIMINATED quoting, encoding). Also used for header names.
std::string FormatField(std::string text, const Settings& settings);

// How a scan ended. On failure, message holds the one or two lines to print
// and status the exit status.
struct ScanResult {
  bool ok = true;
  std::string message;  // lines, each ended by '\n'
  int status = 0;
  // The step bound of ScanLimits ended the scan (never without a bound).
  bool cut_short = false;
};

// Called with the 1-based position of the next unread source byte after each
// further read of the source (the read-position display); may be empty.
using ProgressHook = std::function<void(int64_t next_byte)>;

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
};

// Runs the routine over the source until it is exhausted (or an UNTL ends the
// scan), writing records to out. settings changes through OPTS. source_name
// and output_name appear in read and write error messages.
ScanResult ScanLog(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name,
                   const ProgressHook& progress = nullptr,
                   const ScanLimits& limits = {});

}  // namespace lorvex
