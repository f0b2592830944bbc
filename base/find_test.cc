#include "base/find.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace lorvex {
namespace {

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
  const char letters[] = {'a', 'A', 'b', 'B', '[', '{', ' '};
  for (int round = 0; round < 20000; ++round) {
    std::string hay(rng() % 70, 'a');
    for (char& c : hay) c = letters[rng() % 7];
    std::string upper(1 + rng() % 5, 'A');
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

// A prepared pattern finds what the plain search finds, exact and folded,
// with anchors on blanks, small letters, capitals and punctuation alike.
TEST(PatternTest, AgreesWithPlainSearch) {
  std::mt19937 rng(11);
  const char bytes[] = {'a', 'e', 'A', 'E', ' ', '[', '0', 'z'};
  for (int round = 0; round < 40000; ++round) {
    std::string hay(rng() % 70, 'a');
    for (char& c : hay) c = bytes[rng() % 8];
    std::string needle(rng() % 7, 'a');
    for (char& c : needle) c = bytes[rng() % 8];
    const bool folded = rng() % 2 == 0;
    std::string want_hay = hay;
    if (folded) {
      for (char& c : needle) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
      for (char& c : want_hay) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    const Pattern pattern(needle, folded);
    const char* r = pattern.Find(hay.data(), hay.size());
    ASSERT_EQ(
        r == nullptr ? std::string::npos : static_cast<size_t>(r - hay.data()),
        want_hay.find(needle))
        << hay << " / " << needle << " folded " << folded;
  }
}

// The search of long texts (32 bytes a turn where the processor can) finds
// what a plain search finds, near both ends and across turns, and so does
// the search of lines on the same texts.
TEST(PatternTest, LongTextsAgree) {
  std::mt19937 rng(17);
  const char bytes[] = {'a', 'e', 'A', 'E', ' ', '[', '0', 'z'};
  for (int round = 0; round < 20000; ++round) {
    std::string hay(rng() % 400, 'a');
    for (char& c : hay) c = bytes[rng() % 8];
    std::string needle(1 + rng() % 9, 'a');
    for (char& c : needle) c = bytes[rng() % 8];
    const bool folded = rng() % 2 == 0;
    if (folded) {
      for (char& c : needle) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    // Plant the needle now and then, most often near the end.
    if (rng() % 2 == 0 && hay.size() >= needle.size()) {
      const size_t room = hay.size() - needle.size();
      const size_t at = rng() % 3 == 0
                            ? room - std::min<size_t>(room, rng() % 40)
                            : rng() % (room + 1);
      hay.replace(at, needle.size(), needle);
    }
    std::string want_hay = hay;
    if (folded) {
      for (char& c : want_hay) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    const size_t want = want_hay.find(needle);
    const Pattern pattern(needle, folded);
    for (const char* r : {pattern.FindLong(hay.data(), hay.size()),
                          pattern.Find(hay.data(), hay.size())}) {
      ASSERT_EQ(r == nullptr ? std::string::npos
                             : static_cast<size_t>(r - hay.data()),
                want)
          << hay << " / " << needle << " folded " << folded;
    }
  }
}

TEST(FindEitherTest, FirstOfTwoBytes) {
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

// Every length up to three blocks of 32 bytes, with the line ends at every
// place, in both directions: the block edges and the bytes left over after
// them.
TEST(FindEitherTest, BothDirectionsAtEveryPlace) {
  for (size_t n = 0; n <= 100; ++n) {
    for (size_t at = 0; at <= n; ++at) {
      for (size_t second = at; second <= n; ++second) {
        std::string s(n, 'x');
        if (at < n) s[at] = '\r';
        if (second < n) s[second] = '\n';
        const char* first = FindEither(s.data(), n, '\n', '\r');
        const char* last = FindLastEither(s.data(), n, '\n', '\r');
        const size_t want_first = s.find_first_of("\r\n");
        const size_t want_last = s.find_last_of("\r\n");
        ASSERT_EQ(first == nullptr ? std::string::npos
                                   : static_cast<size_t>(first - s.data()),
                  want_first)
            << n << " " << at << " " << second;
        ASSERT_EQ(last == nullptr ? std::string::npos
                                  : static_cast<size_t>(last - s.data()),
                  want_last)
            << n << " " << at << " " << second;
      }
    }
  }
}

}  // namespace
}  // namespace lorvex
