/*
 * Gathers small texts into blocks for the sink; after the first failed write, Put and Flush do
 * nothing.
 */
#include "output/sink.h"

#include <cerrno>

namespace lorvex {

Output::Output(ByteSink& sink) : sink_(sink) { buf_.reserve(kBlock); }

Output::~Output() = default;

void Output::Put(std::string_view s) {
  if (failed_) return;
  if (buf_.size() + s.size() > kBlock) {
    // The bytes held go first, so the sink gets texts in call order.
    if (!Flush()) return;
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
    // Emptied after a failed write too; those bytes are not retried.
    buf_.clear();
  }
  return !failed_;
}

}  // namespace lorvex
