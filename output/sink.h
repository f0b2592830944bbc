// Where the records go: a byte sink (a file, a pipe or, in tests, memory)
// and the one buffered writer in front of it, which remembers the first
// failure.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/bytes.h"

namespace lorvex {

// Where output bytes go. Write returns false with errno set on a failure.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const char* data, size_t len) = 0;
};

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

}  // namespace lorvex
