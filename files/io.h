// The source and the output over file descriptors: reads and writes that
// wait for a descriptor that would block, and go on after an interrupted
// call.
#pragma once

#include <memory>

#include "output/sink.h"
#include "source/byte_source.h"

namespace lorvex {

// A source over a file descriptor, and a sink over one.
std::unique_ptr<ByteSource> FdSource(int fd);
std::unique_ptr<ByteSink> FdSink(int fd);

}  // namespace lorvex
