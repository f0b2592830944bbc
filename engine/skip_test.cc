// Passing over lines in the reader's buffer must give the lines that reading
// them one by one gives, less only lines that cannot hold the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/engine_testing.h"
#include "source/reader.h"

namespace lorvex {
namespace {

using testing::StringSource;

std::vector<std::string> ReadRest(SourceReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  while (!reader.EndOfSource()) {
    reader.ReadLine(line);
    lines.push_back(reader.EndOfSource() ? line + "$" : line);
  }
  return lines;
}

TEST(SkipLinesWithoutTest, GivesASuffixOfTheLines) {
  std::mt19937 rng(11);
  const char alphabet[] = {'a', 'b', 'x', '\r', '\n', '\n', '\0', 26};
  const std::string needles[] = {"ab", "x", "bxa", "a"};
  for (int round = 0; round < 4000; ++round) {
    std::string data(rng() % 60, 'a');
    for (char& c : data) {
      c = alphabet[rng() % (round % 3 == 0 ? 8 : 6)];  // NUL, ^Z sometimes
    }
    const std::string& needle = needles[rng() % 4];
    const int64_t keep = rng() % 3;
    const bool skip_blank = rng() % 2 == 0;
    const size_t max_read = rng() % 2 == 0 ? 0 : 1 + rng() % 9;
    const size_t before = rng() % 3;
    Settings settings;

    StringSource full_src(data, max_read);
    SourceReader full(full_src, settings, nullptr, nullptr);
    const std::vector<std::string> all = ReadRest(full);

    StringSource src(data, max_read);
    SourceReader reader(src, settings, nullptr, nullptr);
    std::string line;
    size_t r = 0;
    for (; r < before && !reader.EndOfSource(); ++r) reader.ReadLine(line);
    if (reader.EndOfSource()) continue;
    // Half the rounds look for the needle upper-cased in upper-cased lines.
    const bool folded = round % 2 == 1;
    std::string sought = needle;
    if (folded) UpperInPlace(sought);
    reader.SkipLinesWithout(sought, folded, keep, skip_blank);
    const std::vector<std::string> rest = ReadRest(reader);

    SCOPED_TRACE(::testing::PrintToString(data) + " needle " + needle +
                 " keep " + std::to_string(keep));
    ASSERT_LE(rest.size(), all.size() - r);
    const size_t d = all.size() - r - rest.size();  // lines passed over
    for (size_t k = 0; k < rest.size(); ++k) ASSERT_EQ(rest[k], all[r + d + k]);
    for (size_t k = r; k < r + d; ++k) {
      ASSERT_EQ(all[k].find(needle), std::string::npos) << "line " << k;
    }
    if (d > 0) {
      int64_t kept = 0;
      for (const std::string& l : rest) {
        if (l.find(needle) != std::string::npos) break;
        if (!(skip_blank && (l.empty() || l == "$"))) ++kept;
      }
      ASSERT_GE(kept, keep);
    }
  }
}

}  // namespace
}  // namespace lorvex

namespace lorvex {
namespace {

using testing::Build;
using testing::E;

// A scan of a source that hands out one byte per read can pass over
// nothing, so it writes what reading line by line writes; a scan of the same
// source read whole must write the same.
TEST(SkipLinesWithoutTest, ScanWritesWhatLineByLineReadingWrites) {
  const Program routines[] = {
      Build({{FuncNum::Find, {"ab", 1}},
             {FuncNum::Line, {"", -1, -1, "L"}},
             {FuncNum::Fend}}),
      Build({{FuncNum::Find, {"ab", 2}},
             {FuncNum::Prev, {1, "", "", "P"}},
             {FuncNum::Xist, {"x", -2, 0, "X"}},
             {FuncNum::Line, {"", -1, -1, "L"}},
             {FuncNum::Fend}}),
      Build({{FuncNum::Find, {"b", 1}},
             {FuncNum::Next, {1, "", "", "N"}},
             {FuncNum::Prev, {2, "", "", "P"}},
             {FuncNum::Fend}}),
  };
  std::mt19937 rng(5);
  const char alphabet[] = {'a', 'b', 'x', 'A', 'B', ' ', '\r', '\n', '\n'};
  for (int round = 0; round < 1500; ++round) {
    std::string data(rng() % 80, 'a');
    for (char& c : data) c = alphabet[rng() % 9];
    for (const Program& prog : routines) {
      Settings settings;
      settings.CaseSensitive = static_cast<int16_t>(round % 4 < 2 ? 1 : 0);
      settings.IgnoreBlankLines = static_cast<int16_t>(round % 2 == 0 ? -1 : 0);
      Settings again = settings;
      testing::StringSource whole(data);
      testing::StringSource bytes(data, 1);
      ASSERT_EQ(testing::RunWith(prog, settings, whole).out,
                testing::RunWith(prog, again, bytes).out)
          << ::testing::PrintToString(data);
    }
  }
}

}  // namespace
}  // namespace lorvex
