#include "engine/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include "engine/engine_testing.h"

namespace lorvex {
namespace {

class Bytes final : public PartFile {
 public:
  explicit Bytes(std::string data) : data_(std::move(data)) {}
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  long ReadAt(int64_t offset, char* buf, size_t len) override {
    const size_t at = static_cast<size_t>(offset);
    if (at >= data_.size()) return 0;
    const size_t n = std::min(len, data_.size() - at);
    std::memcpy(buf, data_.data() + at, n);
    return static_cast<long>(n);
  }

 private:
  std::string data_;
};

TEST(LineStartAtOrAfterTest, Table) {
  struct {
    std::string data;
    int64_t at;
    int64_t want;
  } cases[] = {
      {"ab\ncd\n", 0, 0},                    // the start is a line start
      {"ab\ncd\n", 3, 3},                    // right after a LF
      {"ab\ncd\n", 1, 3},                    // inside a line: past its LF
      {"ab\r\ncd\r\n", 3, 4},                // between CR and LF: past the LF
      {"ab\r\ncd\r\n", 2, 4},                // on the CR
      {"ab\rcd\r", 1, 3},                    // a lone CR ends a line
      {std::string("ab\r\0\ncd", 7), 1, 5},  // a CR that a NUL follows
      {"ab\n\n\ncd", 4, 4},  // a blank line of a run starts there
      {"abcdef", 2, 6},      // no line end: the end
      {"ab\r", 1, 3},        // a CR at the end
      {"ab\ncd", 9, 5},      // past the end
  };
  for (const auto& c : cases) {
    Bytes f(c.data);
    EXPECT_EQ(LineStartAtOrAfter(f, c.at), c.want)
        << "'" << c.data << "' at " << c.at;
  }
}

// A stop asked while parts are scanned: the records written are a prefix
// of the whole scan's, ending on a record, and the run ends without error.
TEST(ScanInPartsTest, StopWritesAPrefixOfWholeRecords) {
  const Program prog = testing::Build({{FuncNum::Find, {"hit", 1}},
                                       {FuncNum::Home},
                                       {FuncNum::Lnrt, {-1}},
                                       {FuncNum::From, {-1, "[", "]"}},
                                       {FuncNum::Fend}});
  std::string log;
  for (int i = 0; i < 200000; ++i) {
    log += "[" + std::to_string(i) + "] " + (i % 3 ? "hit\n" : "miss\n");
  }
  const std::string whole = testing::Run(prog, log);
  // The stop comes with the first block of output (the output writes its
  // first 256 KiB at once).
  std::atomic<int> stop = 0;
  struct StoppingSink final : ByteSink {
    std::atomic<int>* stop;
    std::string data;
    bool Write(const char* p, size_t n) override {
      data.append(p, n);
      *stop = 1;
      return true;
    }
  } sink;
  sink.stop = &stop;
  Output out(sink);
  Bytes file(log);
  PartOptions opts;
  opts.jobs = 4;
  opts.part_size = 4096;
  opts.queue_bytes = 1024;
  opts.stop = &stop;
  const ScanResult r =
      ScanInParts(prog, Settings{}, file, out, "in.log", "out.csv", nullptr,
                  opts);
  out.Flush();
  EXPECT_TRUE(r.ok) << r.message;
  ASSERT_FALSE(sink.data.empty());
  EXPECT_LT(sink.data.size(), whole.size());
  EXPECT_EQ(whole.substr(0, sink.data.size()), sink.data);
  EXPECT_EQ(sink.data.substr(sink.data.size() - 2), "\r\n");
}

}  // namespace
}  // namespace lorvex
