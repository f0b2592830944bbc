// Byte sources and sinks over file descriptors.
#include "files/io.h"

#include <sys/stat.h>

#include <cerrno>

#include "files/fdio.h"

namespace lorvex {
namespace {

// Holds the descriptor without closing it, so the caller keeps it open while the source is in use.
class FdByteSource final : public ByteSource {
 public:
  FdByteSource(int fd, StopFlag* stop) : fd_(fd), stop_(stop) {
    struct stat st;
    // Anything but a regular file, such as a pipe or terminal, counts as one that may wait; so
    // does a descriptor fstat fails on, where st must not be read.
    may_wait_ = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
  }
  long Read(char* buf, size_t len) override {
    return ReadSome(fd_, buf, len, stop_);
  }
  bool MayWait() const override { return may_wait_; }

 private:
  int fd_;
  StopFlag* stop_;
  bool may_wait_;
};

class FdByteSink final : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  bool Write(const char* data, size_t len) override {
    return WriteAll(fd_, data, len);
  }

 private:
  // Borrowed like the source's descriptor: destroying the sink leaves it open.
  int fd_;
};

}  // namespace

std::unique_ptr<ByteSource> FdSource(int fd, StopFlag* stop) {
  return std::make_unique<FdByteSource>(fd, stop);
}

std::unique_ptr<ByteSink> FdSink(int fd) {
  return std::make_unique<FdByteSink>(fd);
}

}  // namespace lorvex
