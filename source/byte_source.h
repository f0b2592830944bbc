// Where the source bytes come from: a small interface, so that the reader
// runs over files, pipes and, in tests, in-memory streams alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace lorvex {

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

// Called with the 1-based position of the next unread source byte after each
// further read of the source (the read-position display); may be empty.
using ProgressHook = std::function<void(int64_t next_byte)>;

}  // namespace lorvex
