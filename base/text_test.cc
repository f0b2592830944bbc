/*
 * Table-driven GoogleTest cases that fix, input by input, what the byte-string helpers give for
 * ordinary, boundary and malformed arguments. A typical test lists rows of arguments and expected
 * results, then calls the helper once per row. The checks are EXPECT macros with the input
 * streamed in, so a failing row names itself and the later rows still run. The tokenizer tests
 * also check the remaining line, because that view is the only state carried from one call to the
 * next. No test depends on another, so rows can be added in any order.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace lorvex {
namespace {

using namespace std::string_literals;

// The odd bytes sit just outside the letter ranges: 0x7b follows 'z' and 0x5b follows 'Z', which
// catches an off-by-one bound. 0xe4 and 0xc4 differ by 32 as letters do, so a locale-aware
// conversion could change them.
TEST(CaseTest, OnlyAsciiLettersChange) {
  EXPECT_EQ(UpperCase("abc xyz-AZ\xe4\x7b"), "ABC XYZ-AZ\xe4\x7b");
  EXPECT_EQ(LowerCase("ABC xyz-az\xc4\x5b"), "abc xyz-az\xc4\x5b");
  // Tabs are not trimmed, and they also shield the spaces behind them: trimming stops at the first
  // byte that is not a space.
  EXPECT_EQ(Trim("\t a b \t"), "\t a b \t");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("   "), "");
}

TEST(NumValTest, Table) {
  struct {
    std::string in;
    double out;
  } cases[] = {
      {"", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"  \t\n 7", 7},
      {"12abc", 12},
      {"2.5", 2.5},
      {"-.5", -0.5},
      {".25X", 0.25},
      {"3.", 3},
      {"1E3", 1000},
      {"1e3", 1000},
      {"2.5E-1", 0.25},
      {"1E+2", 100},
      {"1E", 1},        // an exponent without digits is no exponent
      {"7E-", 7},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HFFG", 255},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},       // 8 is no octal digit
      {"&H", 0},
      {"&", 0},
      {"&X1", 0},
      {"abc", 0},
      {"YES", 0},
      {"-", 0},
      {"+", 0},
      {".", 0},
      {"\r5", 0},       // only blanks, tabs and line feeds lead
      {"1,5", 1},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(NumVal(c.in), c.out) << '"' << c.in << '"';
  }
  // 400 nines exceed the largest double, about 1.8e308, so the result must overflow to infinity
  // and not wrap or fall back to 0.
  EXPECT_TRUE(std::isinf(NumVal(std::string(400, '9'))));
}

// Halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. At the edges rounding and
// saturation meet: 32766.5 rounds to the even 32766, while 32767.5 would round to 32768 and is
// held at 32767.
TEST(ToInt16Test, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double in;
    int16_t out;
  } cases[] = {
      {0, 0},         {2.5, 2},        {3.5, 4},         {-0.5, 0},
      {0.5, 0},       {1.5, 2},        {-2.5, -2},       {-3.5, -4},
      {1.4999, 1},    {1.5001, 2},     {-1.6, -2},       {32767, 32767},
      {32766.5, 32766}, {32767.4, 32767}, {32767.5, 32767}, {-32768, -32768},
      {-32768.5, -32768}, {40000, 32767}, {-40000, -32768}, {1e300, 32767},
      {-1e300, -32768}, {inf, 32767},  {-inf, -32768},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToInt16(c.in), c.out) << c.in;
  }
  // NaN fails every ordered comparison, so range checks alone would let it through to an integer
  // conversion whose result is undefined. The required answer is 0.
  EXPECT_EQ(ToInt16(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Numeric escapes keep the low byte of their value: hex 141 leaves 41, which is "A", and octal
// 1010 is 520, which leaves 8. Hex takes every digit that follows, but octal stops after four, so
// a fifth zero comes out as plain text.
TEST(DecodeCStrTest, Table) {
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain, text", "plain, text"},
      {"\\n", "\n"},
      {"\\a", "\a"},
      {"\\b", "\b"},
      {"\\f", "\f"},
      {"\\r", "\r"},
      {"\\t", "\t"},
      {"\\v", "\v"},
      {"\\r\\n", "\r\n"},
      {"\\R\\N", "\r\n"},
      {"\\T\\A\\B\\F\\V", "\t\a\b\f\v"},
      {"\\\\", "\\"},
      {"\\\\t", "\\t"},
      {"\\'", "'"},
      {"\\\"", "\""},
      {"\\?", "?"},
      {"\\q", "q"},
      {"\\Q", "Q"},
      {"\\x41", "A"},
      {"\\x141", "A"},
      {"\\x2C", ","},
      {"\\X2c", ","},
      {"\\xfF", "\xff"},
      {"\\x4142", "B"},          // every digit is taken, the last two decide
      {"\\xZ", "\0Z"s},
      {"\\x", "\0"s},
      {"a\\x4g", "a\x04g"},
      {"\\101", "A"},
      {"\\1010", "\x08"},
      {"\\0", "\0"s},
      {"\\0000", "\0"s},
      {"\\00000", "\0" "0"s},
      {"\\7", "\x07"},
      {"\\377", "\xff"},
      {"\\08", "\0" "8"s},
      {"\\8", "8"},
      {"\\9x", "9x"},
      {"\\", "\\"},               // a trailing backslash stands for itself
      {"ab\\", "ab\\"},
      {"\\t\\", "\t\\"},
      {"a\0b"s, "a\0b"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeCStr(c.in), c.out) << '"' << c.in << '"';
  }
}

TEST(NextTokenTest, Table) {
  struct {
    std::string in;
    std::string token;
    std::string rest;
  } cases[] = {
      {"", "", ""},
      {"abc", "abc", ""},
      {"abc,def,g", "abc", "def,g"},
      {",x", "", "x"},
      {"abc,", "abc", ""},          // a comma at the very end leaves nothing
      {"abc,,", "abc", ","},
      {" abc , d", " abc ", " d"},   // unquoted tokens keep their blanks
      {"'a,b',2", "a,b", "2"},
      {"\"a,b\",2", "a,b", "2"},
      {"'a\"b',c", "a\"b", "c"},      // the other quote is plain text
      {"\"a'b\",c", "a'b", "c"},
      {"' a b ',c", " a b ", "c"},
      {" 'abc',x", "abc", "x"},      // text before the opening quote goes
      {"xy'abc'", "abc", ""},
      {"'abc' junk,x", "abc", "x"},  // text after the closing quote goes
      {"'abc'x", "abc", "x"},        // ... unless no comma follows
      {"'abc", "abc", ""},           // an unclosed quote runs to the end
      {"ab'c,d", "c,d", ""},
      {"'a''b'", "a", "'b'"},        // a doubled quote opens a new token
      {"'a''b',c", "a", "c"},
      {"'',x", "", "x"},
      {"\"\"", "", ""},
  };
  for (const auto& c : cases) {
    // The view points into c.in, which outlives it. NextToken shortens the view from the front, so
    // afterwards it holds what the next call would read.
    std::string_view line = c.in;
    EXPECT_EQ(NextToken(line), c.token) << '"' << c.in << '"';
    EXPECT_EQ(line, c.rest) << '"' << c.in << '"';
  }
}

// The line holds five tokens and is read seven times: the two extra calls must give empty tokens.
// An empty token therefore does not mark the end, since the ",," in the middle gives one too.
TEST(NextTokenTest, WalksAWholeRoutineLine) {
  std::string_view line = "FIND,'a, b', 2,,\"Name\"";
  std::vector<std::string> tokens;
  for (int i = 0; i < 7; ++i) tokens.push_back(NextToken(line));
  EXPECT_EQ(tokens, (std::vector<std::string>{"FIND", "a, b", " 2", "",
                                              "Name", "", ""}));
}

// What the cut met, as flags and texts: q quoted, u unclosed, m another
// token follows, then the dropped texts [before|after].
TEST(NextTokenTest, TellsWhatTheCutMet) {
  struct {
    std::string in;
    std::string met;
  } cases[] = {
      {"", "[|]"},
      {"abc", "[|]"},
      {"abc,", "m[|]"},  // an empty token follows
      {"abc,d", "m[|]"},
      {"'a,b',2", "qm[|]"},
      {"'a,b'", "q[|]"},
      {"'abc", "qu[|]"},
      {"ab'c,d", "qu[ab|]"},
      {" 'abc',x", "qm[ |]"},
      {"'abc' junk,x", "qm[| junk]"},
      {"'abc' junk,", "qm[| junk]"},
      {"'abc'x", "qm[|]"},  // no comma: the text is the next token
      {"\"it's\" x", "qm[|]"},
  };
  for (const auto& c : cases) {
    // Two views of the same input let each overload cut its own copy, so both the token and the
    // remainder can be compared.
    std::string_view line = c.in, plain = c.in;
    // A new TokenCut for each row keeps flags and texts of the previous row out of this one.
    TokenCut cut;
    EXPECT_EQ(NextToken(line, &cut), NextToken(plain)) << c.in;
    EXPECT_EQ(line, plain) << c.in;
    // Folding the flags and texts into one string lets a single comparison cover them. For "'abc'
    // junk,x" it is "qm[| junk]": quoted, more to come, nothing dropped before the quote and "
    // junk" dropped after it.
    std::string met = std::string(cut.quoted ? "q" : "") +
                      (cut.unclosed ? "u" : "") + (cut.more ? "m" : "") + "[" +
                      cut.before + "|" + cut.after + "]";
    EXPECT_EQ(met, c.met) << '"' << c.in << '"';
  }
}

// The words must match exactly; other text is judged by its number. So " TRUE" and "true" have no
// leading number and give 0, while "0.4" gives -1 because the value is tested before any rounding
// to an integer.
TEST(ParseTruthTest, Table) {
  struct {
    const char* in;
    int16_t out;
  } cases[] = {
      {"FALSE", 0}, {"0", 0},    {"TRUE", -1}, {"1", -1},  {"2", -1},
      {"-1", -1},   {"0.4", -1}, {"0.0", 0},   {"YES", 0}, {"ON", 0},
      {"", 0},      {" TRUE", 0}, {"true", 0}, {"&H1", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseTruth(c.in), c.out) << '"' << c.in << '"';
  }
}

// top is an inclusive last index and may lie past the list. With top 1 "CUSTOM" at index 3 is out
// of reach and gives the default 9; with top 10 it is found at 3; with top -1 no name is looked
// at.
TEST(NamedIndexTest, Table) {
  const std::vector<std::string> formats = {"CSV", "FIXED", "DELIMINATED",
                                            "CUSTOM"};
  struct {
    const char* text;
    int64_t top;
    int64_t deflt;
    int64_t out;
  } cases[] = {
      {"CSV", 3, 0, 0},     {"FIXED", 3, 0, 1},   {"CUSTOM", 3, 0, 3},
      {"XML", 3, 0, 0},     {"DEFAULT", 3, 0, 0}, {"DEFAULT", 3, 7, 7},
      {"fixed", 3, 0, 0},   {"CUSTOM", 1, 9, 9},  {"CUSTOM", 10, 9, 3},
      {"XML", 10, 9, 9},    {"CSV", -1, 5, 5},    {"", 3, 2, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NamedIndex(c.text, formats, c.top, c.deflt), c.out)
        << c.text << " top " << c.top;
  }
  // "DEFAULT" is tested before the names, so a name spelled that way can't be selected: the result
  // is 4, not index 0.
  EXPECT_EQ(NamedIndex("DEFAULT", {"DEFAULT"}, 0, 4), 4);
  EXPECT_EQ(NamedIndex("A", {}, 3, -1), -1);
}

// The extreme starts guard the column arithmetic: a low start is raised to 1 and a start past the
// end returns before any subtraction. From column 6 of "abcabc" one byte is left, too few for "bc"
// but enough for "c".
TEST(SearchTest, Table) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct {
    const char* text;
    int64_t start;
    const char* needle;
    int64_t out;
  } cases[] = {
      {"abcabc", 1, "bc", 2},   {"abcabc", 2, "bc", 2},
      {"abcabc", 3, "bc", 5},   {"abcabc", 6, "bc", 0},
      {"abcabc", 6, "c", 6},    {"abcabc", 7, "c", 0},
      {"abcabc", 1, "abcabcx", 0}, {"abcabc", 1, "abcabc", 1},
      {"abcabc", 0, "a", 1},    {"abcabc", -5, "b", 2},
      {"abcabc", kMin, "c", 3}, {"abcabc", kMax, "c", 0},
      {"abc", 1, "", 1},        {"abc", 3, "", 3},
      {"abc", 4, "", 0},        {"abc", 0, "", 1},
      {"", 1, "", 0},           {"", 1, "a", 0},
      {"aAa", 1, "A", 2},       // bytes compare exactly
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Search(c.text, c.start, c.needle), c.out)
        << '"' << c.text << "\" from " << c.start << " for \"" << c.needle
        << '"';
  }
  // These are std::string values because a const char* field, as in the table, would end at the
  // NUL.
  EXPECT_EQ(Search("a\0b"s, 1, "\0b"s), 2);
}

// A start below 1 uses up length outside the text: start 0 with length 3 covers columns 0 to 2 and
// gives "ab", and start -2 with length 3 ends at column 0 and gives nothing. The kMax lengths need
// the length compared with the bytes available, since start + len would overflow.
TEST(CutTest, Table) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct {
    int64_t start;
    int64_t len;
    const char* out;
  } cases[] = {
      {1, 6, "abcdef"}, {2, 3, "bcd"},    {5, 10, "ef"},   {6, 1, "f"},
      {7, 1, ""},       {100, 5, ""},     {2, 0, ""},      {2, -1, ""},
      {0, 3, "ab"},     {-2, 3, ""},      {-2, 5, "ab"},   {-2, 100, "abcdef"},
      {2, kMax, "bcdef"}, {kMax, kMax, ""}, {kMax, 1, ""}, {kMin, kMax, ""},
      {kMin, 1, ""},    {1, kMin, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cut("abcdef", c.start, c.len), c.out)
        << "from " << c.start << " len " << c.len;
  }
  EXPECT_EQ(Cut("", 1, 1), "");
}

// Every length across the word and block edges, a change at every place.
TEST(SameShortTextTest, EveryLengthEveryPlace) {
  // Lengths 0 to 80 reach each branch of the comparison: up to 3 bytes, 4 to 7, 8 to 64 by words,
  // and the longer texts handed to the library.
  for (size_t n = 0; n <= 80; ++n) {
    const std::string a(n, 'k');
    EXPECT_TRUE(SameShortText(a, std::string(n, 'k'))) << n;
    EXPECT_FALSE(SameShortText(a, std::string(n + 1, 'k'))) << n;
    // Changing one byte at a time shows that the overlapping loads leave no gap. At length 9 the
    // first word covers bytes 0 to 7 and the last covers 1 to 8, so only the last one sees a
    // change at 8.
    for (size_t at = 0; at < n; ++at) {
      std::string b = a;
      b[at] = 'K';
      EXPECT_FALSE(SameShortText(a, b)) << n << " " << at;
    }
  }
}

}  // namespace
}  // namespace lorvex
