// Reads and writes on file descriptors that ride out interruptions and
// descriptors the caller left non-blocking: a call that would block waits
// (poll) until the descriptor is ready and is made again, so a non-blocking
// pipe or terminal behaves like a blocking one.
#pragma once

#include <atomic>
#include <csignal>
#include <cstddef>

namespace lorvex {

// Set (by a signal handler) when the program is asked to stop; not 0 then.
using StopFlag = const std::atomic<int>;

// Reads up to len bytes: the count read, 0 at the end, or -1 with errno set
// on a failure. A read that a signal interrupts is made again. Once stop
// (when given) is set, a read is not made, or not made again: -1 with
// errno EINTR.
long ReadSome(int fd, char* buf, size_t len, StopFlag* stop = nullptr);

// Writes all len bytes; false with errno set on a failure.
bool WriteAll(int fd, const char* data, size_t len);

}  // namespace lorvex
