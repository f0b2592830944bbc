// A followed log: the file open now, the name it is followed by, and the
// wait for either of them to change.
#include "files/follow.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__linux__)
#include <sys/inotify.h>
#endif

namespace lorvex {
namespace {

// Without notification, the file is looked at this often.
constexpr int kPollMs = 200;
#if defined(__linux__)
// With it, a wait still ends after this long, so that a change the
// notification does not report (a file on a network file system, a
// directory made anew) or a signal that came just before the wait began is
// seen in time.
constexpr int kNotifiedWaitMs = 1000;
#endif

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class FollowedFile final : public ByteSource {
 public:
  FollowedFile(int fd, std::string path, StopFlag* stop)
      : path_(std::move(path)), stop_(stop) {
    fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) {
      fd_ = fd;  // no spare descriptor: read the caller's
      owned_ = false;
    }
    if (fstat(fd_, &file_) != 0) file_ = {};
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    read_ = at > 0 ? static_cast<int64_t>(at) : 0;
    StartNotify();
  }

  ~FollowedFile() override {
    if (owned_) close(fd_);
    if (next_fd_ >= 0) close(next_fd_);
    if (notify_ >= 0) close(notify_);
  }

  long Read(char* buf, size_t len) override {
    for (;;) {
      if (Stopped()) {
        errno = EINTR;
        return -1;
      }
      const long n = ReadSome(fd_, buf, len, stop_);
      if (n != 0) {
        if (n > 0) read_ += n;
        return n;
      }
      // The end of what the file holds now.
      if (next_fd_ >= 0) {
        TakeNext();  // the old file is read to its end
        continue;
      }
      if (Truncated()) {
        if (lseek(fd_, 0, SEEK_SET) < 0) return -1;
        read_ = 0;
        continue;
      }
      if (FindNext()) continue;
      Wait();
    }
  }

  bool MayWait() const override { return true; }

 private:
  bool Stopped() const { return stop_ != nullptr && *stop_ != 0; }

  bool Truncated() const {
    struct stat st;
    return fstat(fd_, &st) == 0 && static_cast<int64_t>(st.st_size) < read_;
  }

  // Opens the file the name points at when it is another regular file that
  // holds bytes; it is taken once the old one has been read to its end.
  bool FindNext() {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        SameFile(st, file_) || st.st_size == 0) {
      return false;
    }
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &next_) != 0 || !S_ISREG(next_.st_mode) ||
        SameFile(next_, file_)) {
      close(fd);
      return false;
    }
    next_fd_ = fd;
    return true;
  }

  void TakeNext() {
    if (owned_) close(fd_);
    fd_ = std::exchange(next_fd_, -1);
    owned_ = true;
    file_ = next_;
    read_ = 0;
    WatchFile();
  }

#if defined(__linux__)
  void StartNotify() {
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0) return;
    // The directory tells of the name: a file made, moved or removed there,
    // and writes to the file that holds the name, whichever it is.
    const size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".")
                            : slash == 0              ? std::string("/")
                                                      : path_.substr(0, slash);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    dir_watch_ = inotify_add_watch(
        notify_, dir.c_str(),
        IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_MODIFY |
            IN_ATTRIB | IN_CLOSE_WRITE);
    WatchFile();
  }

  // The file open now, wherever its name went: through its descriptor.
  void WatchFile() {
    if (notify_ < 0) return;
    if (file_watch_ >= 0) inotify_rm_watch(notify_, file_watch_);
    const uint32_t mask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                          IN_MOVE_SELF | IN_DELETE_SELF;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    file_watch_ = inotify_add_watch(notify_, self.c_str(), mask);
    if (file_watch_ < 0) {
      file_watch_ = inotify_add_watch(notify_, path_.c_str(), mask);
    }
  }

  // Waits for a change to the file or its name, a signal, or the time out.
  void Wait() {
    if (notify_ < 0) {
      poll(nullptr, 0, kPollMs);
      return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(kNotifiedWaitMs);
    struct pollfd p = {notify_, POLLIN, 0};
    while (!Stopped()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - Clock::now());
      if (left.count() <= 0) return;
      if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0 ||
          TakeEvents()) {
        return;
      }
    }
  }

  // Reads the events queued; true when one of them may concern the file or
  // its name (other files of the directory do not).
  bool TakeEvents() {
    alignas(struct inotify_event) char buf[4096];
    bool relevant = false;
    for (;;) {
      const ssize_t n = read(notify_, buf, sizeof buf);
      if (n <= 0) return relevant || (n < 0 && errno != EAGAIN);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(buf + at);
        const std::string_view name(e->name, strnlen(e->name, e->len));
        if (e->wd != dir_watch_ || (e->mask & IN_Q_OVERFLOW) != 0 ||
            name == name_) {
          relevant = true;
        }
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      }
    }
  }
#else
  void StartNotify() {}
  void WatchFile() {}
  void Wait() { poll(nullptr, 0, kPollMs); }
#endif

  const std::string path_;
  StopFlag* const stop_;
  int fd_ = -1;
  bool owned_ = true;
  struct stat file_ = {};  // the file read now
  int64_t read_ = 0;       // bytes read from it since its start
  int next_fd_ = -1;       // the file that took the name, once it holds bytes
  struct stat next_ = {};
  int notify_ = -1;  // the notification, or -1: a poll
#if defined(__linux__)
  int dir_watch_ = -1;
  int file_watch_ = -1;
  std::string name_;  // the last part of the path
#endif
};

}  // namespace

std::unique_ptr<ByteSource> FollowSource(int fd, std::string path,
                                         StopFlag* stop) {
  return std::make_unique<FollowedFile>(fd, std::move(path), stop);
}

}  // namespace lorvex
