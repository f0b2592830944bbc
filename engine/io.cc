// Byte sources and sinks over file descriptors, and the buffered Output.
#include <sys/stat.h>

#include <cerrno>

#include "engine/engine.h"
#include "model/fdio.h"

namespace lorvex {
namespace {

class FdByteSource final : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {
    struct stat st;
    // A descriptor that fstat cannot examine counts as one that may wait, so only a known regular
    // file reports false.
    may_wait_ = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  }
  long Read(char* buf, size_t len) override { return ReadSome(fd_, buf, len); }
  bool MayWait() const override { return may_wait_; }

 private:
  int fd_;
  bool may_wait_;
};

class FdByteSink final : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  bool Write(const char* data, size_t len) override {
    return WriteAll(fd_, data, len);
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<ByteSource> FdSource(int fd) {
  return std::make_unique<FdByteSource>(fd);
}

std::unique_ptr<ByteSink> FdSink(int fd) {
  return std::make_unique<FdByteSink>(fd);
}

// Put flushes before the buffer would pass kBlock, so this one reservation is enough for the
// object's life.
Output::Output(ByteSink& sink) : sink_(sink) { buf_.reserve(kBlock); }

// Nothing is flushed here: a caller that wants the buffered tail written must call Flush first.
Output::~Output() = default;

void Output::Put(std::string_view s) {
  if (failed_) return;
  if (buf_.size() + s.size() > kBlock) {
    if (!Flush()) return;
    // The buffer was just flushed, so writing directly keeps the bytes in order; a shorter text
    // falls through and starts the new buffer.
    if (s.size() >= kBlock) {  // a large text goes out directly
      if (!sink_.Write(s.data(), s.size())) {
        failed_ = true;
        errno_ = errno;
      }
      return;
    }
  }
  buf_.append(s);
}

bool Output::Flush() {
  if (failed_) return false;
  if (!buf_.empty()) {
    if (!sink_.Write(buf_.data(), buf_.size())) {
      failed_ = true;
      errno_ = errno;
    }
    // The buffer is emptied after a failure too: failed_ stays set and turns away every later Put
    // and Flush.
    buf_.clear();
  }
  return !failed_;
}

}  // namespace lorvex
