// LookupFiles against the plain reading of a lookup file: each line cut
// into columns by the tokenizer, the first line whose key column matches
// (upper-cased) gives its result column, and a key no line holds passes
// through upper-cased.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "format/format.h"

namespace lorvex {
namespace {

// The reading the index must agree with, line by line from the top.
std::string PlainLookup(std::string_view bytes, int64_t result_col,
                        int64_t key_col, std::string_view key) {
  const std::string want = UpperCase(key);
  if (key_col < 1) return want;
  size_t b = 0;
  while (b < bytes.size()) {
    size_t e = bytes.find_first_of("\r\n", b);
    std::string_view line =
        bytes.substr(b, e == std::string_view::npos ? e : e - b);
    std::vector<std::string> cols;
    do {
      const size_t before = line.size();
      cols.push_back(NextToken(line));
      if (line.size() >= before) break;
    } while (!line.empty());
    auto col = [&](int64_t k) {
      return k >= 1 && k <= static_cast<int64_t>(cols.size())
                 ? cols[static_cast<size_t>(k - 1)]
                 : std::string();
    };
    if (UpperCase(col(key_col)) == want) return col(result_col);
    if (e == std::string_view::npos) break;
    b = e + 1;
    if (bytes[e] == '\r' && b < bytes.size() && bytes[b] == '\n') ++b;
  }
  return want;
}

TEST(LookupFilesTest, SameAsReadingEveryLine) {
  std::mt19937 rng(42);
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  const char* const words[] = {"a",  "A",     "b",  "ab", "",   "\"a,b\"",
                               "'x", "Gnoll", "gn", " ",  "ab ", "\"\""};
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\n", ""};
  for (int round = 0; round < 300; ++round) {
    std::string file;
    for (int line = pick(12); line > 0; --line) {
      for (int col = pick(4); col >= 0; --col) {
        file += words[pick(std::size(words))];
        if (col > 0) file += pick(4) == 0 ? ";" : ",";
      }
      file += ends[pick(std::size(ends))];
    }
    LookupFiles lookups(
        [&](const std::string&) -> std::optional<std::string> { return file; },
        [](const std::string&) {});
    for (int probe = 0; probe < 30; ++probe) {
      const int64_t key_col = pick(5) - 1;
      const int64_t result_col = pick(5) - 1;
      const std::string key = words[pick(std::size(words))];
      std::string got;
      lookups.AppendLookup(got, "f.csv", result_col, key_col, key);
      ASSERT_EQ(got, PlainLookup(file, result_col, key_col, key))
          << "file \"" << file << "\" key \"" << key << "\" columns "
          << key_col << "," << result_col;
    }
  }
}

// Many lines and keys: the index grows with the file and keeps the first
// line of each key.
TEST(LookupFilesTest, ManyKeysFirstLineWins) {
  std::string file;
  for (int i = 0; i < 20000; ++i) {
    file += "k" + std::to_string(i % 15000) + "," + std::to_string(i) + "\n";
  }
  LookupFiles lookups(
      [&](const std::string&) -> std::optional<std::string> { return file; },
      [](const std::string&) {});
  for (int i : {0, 1, 9999, 14999, 15000, 19999}) {
    const std::string key = "K" + std::to_string(i);
    const std::string want = i < 15000 ? std::to_string(i) : key;
    EXPECT_EQ(lookups.Lookup("f.csv", 2, 1, key), want) << key;
  }
}

}  // namespace
}  // namespace lorvex
