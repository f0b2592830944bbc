// The lines a reader gives do not depend on how the source hands out its
// bytes: whole, in reads of a few bytes, or in blocks that cut lines and
// terminators anywhere; and where its reads land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "source/reader.h"

namespace lorvex {
namespace {

using testing::StringSource;

std::vector<std::string> Lines(const std::string& data, size_t max_read,
                               const Settings& settings) {
  StringSource src(data, max_read);
  SourceReader reader(src, settings, nullptr, nullptr);
  std::vector<std::string> lines;
  std::string line;
  while (!reader.EndOfSource()) {
    reader.ReadLine(line);
    lines.push_back(line);
  }
  return lines;
}

TEST(ReaderBlocksTest, LinesDoNotDependOnReadSizes) {
  std::mt19937 rng(3);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\n', 'x'};
  for (int round = 0; round < 300; ++round) {
    // Up to a few buffers' worth, so lines also cross buffer refills.
    std::string data(rng() % (round % 10 == 0 ? 700000 : 3000), 'a');
    for (char& c : data) c = alphabet[rng() % 6];
    for (int16_t mode : {int16_t{0}, int16_t{1}}) {
      Settings settings;
      settings.ReadLineType = mode;
      settings.LineTerminator = mode == 1 && round % 2 ? "\n" : "\r\n";
      settings.WhiteSpace = "";
      const std::vector<std::string> whole = Lines(data, 0, settings);
      for (size_t max_read : {size_t{1}, size_t{7}, size_t{511}, size_t{513}}) {
        if (data.size() > 100000 && max_read < 500) continue;  // too slow
        ASSERT_EQ(Lines(data, max_read, settings), whole)
            << "mode " << mode << " reads of " << max_read << " size "
            << data.size();
      }
    }
  }
}

// Every read lands at its source offset's place within a page, however the
// lines fall and when a long line makes the buffer grow.
class OffsetSource : public ByteSource {
 public:
  explicit OffsetSource(std::string data) : data_(std::move(data)) {}
  long Read(char* buf, size_t len) override {
    const size_t n = std::min(len, data_.size() - at_);
    if (reinterpret_cast<uintptr_t>(buf) % 4096 != at_ % 4096) ++off_page_;
    std::memcpy(buf, data_.data() + at_, n);
    at_ += n;
    ++reads_;
    return static_cast<long>(n);
  }
  int reads_ = 0;
  int off_page_ = 0;

 private:
  std::string data_;
  size_t at_ = 0;
};

TEST(ReaderBlocksTest, ReadsLineUpWithPages) {
  std::mt19937 rng(5);
  std::string data;
  while (data.size() < 3000000) {
    const size_t n = rng() % 20 == 0 ? rng() % 200000 : rng() % 300;
    data.append(n, 'a').append(rng() % 2 ? "\r\n" : "\n");
  }
  for (int16_t mode : {int16_t{0}, int16_t{1}}) {
    Settings settings;
    settings.ReadLineType = mode;
    settings.LineTerminator = "\n";
    settings.WhiteSpace = "";
    OffsetSource src(data);
    SourceReader reader(src, settings, nullptr, nullptr);
    std::string line;
    while (!reader.EndOfSource()) reader.ReadLine(line);
    EXPECT_GT(src.reads_, 10) << "mode " << mode;
    EXPECT_EQ(src.off_page_, 0) << "mode " << mode;
  }
}

}  // namespace
}  // namespace lorvex
