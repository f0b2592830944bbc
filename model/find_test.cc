/*
 * Checks byte searches against the standard library's own find functions, which serve as the
 * reference. A returned pointer becomes an offset, with nullptr read as npos, so both results
 * compare directly. Fixed texts cover the edges, and random short texts over tiny alphabets make
 * full and partial matches frequent.
 */
#include "model/find.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace lorvex {
namespace {

// hay.data() must not be null: an empty needle is found at hay itself, which would then read as
// npos where find gives 0.
size_t Pos(std::string_view hay, std::string_view needle) {
  const char* r =
      FindBytes(hay.data(), hay.size(), needle.data(), needle.size());
  return r == nullptr ? std::string_view::npos
                      : static_cast<size_t>(r - hay.data());
}

TEST(FindBytesTest, Cases) {
  struct Case {
    std::string_view hay, needle;
  } cases[] = {
      {"", ""},
      {"abc", ""},
      {"", "a"},
      {"a", "ab"},
      {"abc", "c"},
      {"abcabcabd", "abd"},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "aab"},  // candidates in every lane
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxpoints", "points"},  // in the tail
      {"points of damage", "points of damage"},              // whole text
      {"points of damagX points of damage.", "points of damage"},
      {"ends with a split matc", "match"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pos(c.hay, c.needle), c.hay.find(c.needle))
        << "'" << c.hay << "' / '" << c.needle << "'";
  }
}

// Every length of text up to a few blocks, every needle position, against
// the plain search: the block loop and the byte-by-byte tail must agree.
TEST(FindBytesTest, AgreesWithPlainSearch) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    // With SSE2, n = 40 and m = 3 give last = 37: blocks start at 0 and 16, then one at 22 drops
    // the 10 positions already tested.
    const size_t n = rng() % 70;
    std::string hay(n, 'a');
    for (char& c : hay) c = static_cast<char>('a' + rng() % 3);
    const size_t m = 1 + rng() % 5;
    std::string needle(m, 'a');
    for (char& c : needle) c = static_cast<char>('a' + rng() % 3);
    ASSERT_EQ(Pos(hay, needle), hay.find(needle)) << hay << " / " << needle;
  }
}

// The folded search finds what the plain search finds in the upper-cased
// text, whatever mix of cases the text has.
TEST(FindBytesFoldedTest, AgreesWithSearchOfUpperCasedText) {
  std::mt19937 rng(9);
  // '{' is '[' + 32, just as 'a' is 'A' + 32, so folding anything but letters would wrongly match
  // the two.
  const char letters[] = {'a', 'A', 'b', 'B', '[', '{', ' '};
  for (int round = 0; round < 20000; ++round) {
    std::string hay(rng() % 70, 'a');
    for (char& c : hay) c = letters[rng() % 7];
    std::string upper(1 + rng() % 5, 'A');
    // The needle must hold no a-z; % 5 keeps the literal's terminating zero out.
    for (char& c : upper) c = "AB[{ "[rng() % 5];
    std::string folded = hay;
    for (char& c : folded) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    const char* r =
        FindBytesFolded(hay.data(), hay.size(), upper.data(), upper.size());
    ASSERT_EQ(
        r == nullptr ? std::string::npos : static_cast<size_t>(r - hay.data()),
        folded.find(upper))
        << hay << " / " << upper;
  }
}

TEST(FindEitherTest, FirstOfTwoBytes) {
  // With SSE2, the 21-byte text has its hit at 20, past the only block; the 16-byte one leaves no
  // tail.
  const std::string_view cases[] = {"",
                                    "abc",
                                    "ab\r\n",
                                    "ab\ncd\r",
                                    "0123456789abcdef0123\r",
                                    "0123456789abcdef"};
  for (std::string_view s : cases) {
    const char* r = FindEither(s.data(), s.size(), '\n', '\r');
    const size_t want = s.find_first_of("\r\n");
    EXPECT_EQ(r == nullptr ? std::string_view::npos
                           : static_cast<size_t>(r - s.data()),
              want);
  }
}

}  // namespace
}  // namespace lorvex
