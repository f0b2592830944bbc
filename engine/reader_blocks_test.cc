// The lines a reader gives do not depend on how the source hands out its
// bytes: whole, in reads of a few bytes, or in blocks that cut lines and
// terminators anywhere.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "engine/reader.h"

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

}  // namespace
}  // namespace lorvex
