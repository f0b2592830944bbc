// Reads and writes on file descriptors that ride out interruptions and
// descriptors the caller left non-blocking: a call that would block waits
// (poll) until the descriptor is ready and is made again, so a non-blocking
// pipe or terminal behaves like a blocking one.
#pragma once

#include <cstddef>

namespace lorvex {

// Reads up to len bytes: the count read, 0 at the end, or -1 with errno set
// on a failure.
long ReadSome(int fd, char* buf, size_t len);

// Writes all len bytes; false with errno set on a failure.
bool WriteAll(int fd, const char* data, size_t len);

}  // namespace lorvex
