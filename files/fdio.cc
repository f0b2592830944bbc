#include "files/fdio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lorvex {
namespace {

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

bool Stopped(StopFlag* stop) { return stop != nullptr && *stop != 0; }

// Waits until fd is ready for events (or reports a hang-up or an error,
// which the next read or write then meets); false with errno set when fd
// cannot be waited for, or when a signal interrupts the wait once stop is
// set (EINTR).
bool WaitFor(int fd, short events, StopFlag* stop = nullptr) {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    int r = poll(&p, 1, -1);
    if (r > 0) {
      if ((p.revents & POLLNVAL) != 0) {
        errno = EBADF;
        return false;
      }
      return true;
    }
    if (r < 0 && (errno != EINTR || Stopped(stop))) return false;
  }
}

}  // namespace

long ReadSome(int fd, char* buf, size_t len, StopFlag* stop) {
  for (;;) {
    if (Stopped(stop)) {
      // Also when the read would not wait: a source that never ends a line
      // (/dev/zero) is read on without ever giving the scan a pass.
      errno = EINTR;
      return -1;
    }
    ssize_t n = read(fd, buf, len);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (!WouldBlock(errno) || !WaitFor(fd, POLLIN, stop)) return -1;
  }
}

bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (WouldBlock(errno) && WaitFor(fd, POLLOUT)) continue;
      return false;
    }
    if (n == 0) {  // no progress and no reason: treat as a device error
      errno = EIO;
      return false;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace lorvex
