// The source and the output over file descriptors: reads and writes that
// wait for a descriptor that would block, and go on after an interrupted
// call.
#pragma once

#include <memory>

#include "files/fdio.h"
#include "output/sink.h"
#include "source/byte_source.h"

namespace lorvex {

// A source over a file descriptor, and a sink over one. A read of the
// source that a signal breaks off once stop is set fails with EINTR (see
// ReadSome).
std::unique_ptr<ByteSource> FdSource(int fd, StopFlag* stop = nullptr);
std::unique_ptr<ByteSink> FdSink(int fd);

}  // namespace lorvex
