#include "files/fdio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace lorvex {
namespace {

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// Waits until fd is ready for events (or reports a hang-up or an error,
// which the next read or write then meets); false with errno set when fd
// cannot be waited for.
bool WaitFor(int fd, short events) {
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
    if (r < 0 && errno != EINTR) return false;
  }
}

}  // namespace

long ReadSome(int fd, char* buf, size_t len) {
  for (;;) {
    ssize_t n = read(fd, buf, len);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (!WouldBlock(errno) || !WaitFor(fd, POLLIN)) return -1;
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
