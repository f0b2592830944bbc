/*
 * Checks how field text is written out, against expected bytes spelled out by hand: quoting and
 * cutting by output format, the C escapes, and the escaping inside JSON strings. The table tests
 * run each case through one function with EXPECT_EQ, so a failing row does not hide the later
 * ones, and the failure message names the row. One test has no table: it builds random byte
 * strings and requires DecodeCStr to undo EncodeField.
 */
#include "output/encode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "base/text.h"
#include "output/output_testing.h"

namespace lorvex {
namespace {

using testing::Format;

// The two overlapping-looking quote rules differ once the mark has two bytes. CSV resumes one byte
// after a match, so three apostrophes with a two-apostrophe mark match at 0 and at 1: 2 + (1+2) +
// (1+2) + 1 + 2 = 11 bytes. DELIMINATED resumes after the whole mark and writes it twice.
TEST(FormatFieldTest, ByOutputFormat) {
  struct {
    const char* what;
    Settings s;
    std::string text, want;
  } cases[] = {
      {"CSV plain", Format(0), "abc", "abc"},
      {"CSV empty", Format(0), "", ""},
      {"CSV comma", Format(0), "a,b", "\"a,b\""},
      {"CSV quote doubled", Format(0), "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"CSV lone quote", Format(0), "\"", "\"\"\"\""},
      {"CSV CR", Format(0), "a\rb", "\"a\rb\""},
      {"CSV LF", Format(0), "a\nb", "\"a\nb\""},
      {"CSV comma is tested whatever the separator", Format(0, ";"), "a,b",
       "\"a,b\""},
      {"CSV separator alone is not quoted", Format(0, ";"), "a;b", "a;b"},
      {"CSV long quote mark: a copy after its first byte", Format(0, ",", "''"),
       "x''y", "''x''''y''"},
      {"CSV long quote mark, overlapping occurrences", Format(0, ",", "''"),
       "'''", std::string(11, '\'')},
      {"CSV empty quote mark", Format(0, ",", ""), "a,\"b", "a,\"b"},
      {"DELIMINATED separator", Format(2, "|"), "a|b", "\"a|b\""},
      {"DELIMINATED comma is plain", Format(2, "|"), "a,b", "a,b"},
      {"DELIMINATED quote doubled", Format(2, "|", "'"), "it's", "'it''s'"},
      {"DELIMINATED long quote mark", Format(2, "|", "<>"), "a<>b",
       "<>a<><>b<>"},
      {"DELIMINATED line ends", Format(2, "|"), "a\r\nb", "\"a\r\nb\""},
      {"DELIMINATED empty quote mark", Format(2, "|", ""), "a|b", "a|b"},
      {"DELIMINATED empty separator is never held", Format(2, "", "'"), "ab",
       "ab"},
      {"CUSTOM as it is", Format(3, "|"), "a|\"b,\n", "a|\"b,\n"},
      {"JSON Lines as it is", Format(4), "a,\"b", "a,\"b"},
      {"unknown format as it is", Format(9), "a,\"b", "a,\"b"},
      {"negative format as it is", Format(-1), "a,\"b", "a,\"b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatField(c.text, c.s), c.want) << c.what;
  }
}

// A width of 0 or below means no limit, and shorter text is not padded: "abc" stays three bytes at
// width 5.
TEST(FormatFieldTest, FixedWidth) {
  struct {
    int16_t width;
    std::string text, want;
  } cases[] = {
      {5, "abcdefgh", "abcde"}, {5, "abc", "abc"},     {5, "abcde", "abcde"},
      {1, "a,b", "a"},          {0, "abcdefgh", "abcdefgh"},
      {-3, "abcdefgh", "abcdefgh"}, {5, "", ""},
      {3, "\"a\"", "\"a\""},  // no quoting in FIXED
  };
  for (const auto& c : cases) {
    // The separator and the empty quote mark play no part in FIXED; only the width changes from
    // case to case.
    Settings s = Format(1, "|", "");
    s.MaxFieldSize = c.width;
    EXPECT_EQ(FormatField(c.text, s), c.want) << "width " << c.width;
  }
}

TEST(FormatFieldTest, EncodesBeforeFormatting) {
  Settings s = Format(0);
  s.EncodeFormat = 1;
  // The tab becomes a backslash and a letter first; the comma survives encoding and is what causes
  // the quotes.
  EXPECT_EQ(FormatField("a\tb,c", s), "\"a\\tb,c\"");
  // This replaces the whole record, so EncodeFormat has to be set again below.
  s = Format(1);
  s.EncodeFormat = 1;
  s.MaxFieldSize = 3;
  // Encoding gives the seven bytes \x01xyz, of which the width keeps three.
  EXPECT_EQ(FormatField("\x01xyz", s), "\\x0");  // the width cuts the escape
  s.EncodeFormat = 2;  // unknown encodings leave the text
  EXPECT_EQ(FormatField("\x01xyz", s), "\x01xy");
}

// Inputs such as "\x8a" "4" are split literals because a C++ \x escape also takes every
// hexadecimal digit that follows; joined, they would be a different or invalid literal.
TEST(EncodeFieldTest, CEscapes) {
  struct {
    std::string text, want;
  } cases[] = {
      {"plain text ~!", "plain text ~!"},
      {"a\\b", "a\\\\b"},
      {"\n\r\t\a\b\f\v", "\\n\\r\\t\\a\\b\\f\\v"},
      {std::string("\0\x1b\x1f", 3), "\\x00\\x1B\\x1F"},
      {"\x7f\x80\xfe\xff", "\\x7F\\x80\\xFE\\xFF"},
      {"\xc3\xa9", "\\xC3\\xA9"},
      {"\"quoted\" 'x'", "\"quoted\" 'x'"},
      {"", ""},
      // A hexadecimal digit after a \xHH escape is escaped too, so that it
      // does not read back as part of that escape; other bytes end the run.
      {"\x8a" "4", "\\x8A\\x34"},
      {"\x01" "Fg", "\\x01\\x46g"},
      {"\xff" "a0b9Z", "\\xFF\\x61\\x30\\x62\\x39Z"},
      {"\x7f" " 4", "\\x7F 4"},
      {"\x80" "\x81" "c", "\\x80\\x81\\x63"},
      {"\n4\\4\x80" "\n4", "\\n4\\\\4\\x80\\n4"},
      {"4\x80", "4\\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeField(c.text, 1), c.want) << c.want;
    // Only format 1 encodes, so 0 and 7 must return even control and high bytes untouched.
    EXPECT_EQ(EncodeField(c.text, 0), c.text);
    EXPECT_EQ(EncodeField(c.text, 7), c.text);
  }
}

// The fixed seed gives the same texts on every run, so a failure can be repeated.
TEST(EncodeFieldTest, ReadsBackThroughTheDecoder) {
  std::mt19937 rng(7);
  // Half the bytes are hexadecimal digits, escape letters or backslashes,
  // the others any byte.
  const std::string near = "0123456789abcdefABCDEFxXn\\";
  for (int n = 0; n < 2000; ++n) {
    // Lengths run from 0 to 23, which includes the empty text.
    std::string text(rng() % 24, '\0');
    for (char& c : text) {
      // Uniform bytes alone would seldom put a hexadecimal digit right after an escaped byte, the
      // case where a decoder could read too far.
      c = rng() % 2 ? near[rng() % near.size()]
                    : static_cast<char>(rng() % 256);
    }
    EXPECT_EQ(DecodeCStr(EncodeField(text, 1)), text) << EncodeField(text, 1);
  }
}

// A byte that starts no valid sequence is escaped alone and reading resumes at the next one, so in
// "\xc3(" the parenthesis stays plain.
TEST(JsonTextTest, Escapes) {
  struct {
    std::string text, want;
  } cases[] = {
      {"plain", "plain"},
      {"\"\\/", "\\\"\\\\/"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {std::string("\0\x01\x0b\x1f\x7f", 5), "\\u0000\\u0001\\u000b\\u001f\\u007f"},
      // Valid UTF-8 passes: 2, 3 and 4 bytes, the edges of each range.
      {"\xc2\x80 \xdf\xbf", "\xc2\x80 \xdf\xbf"},
      {"\xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf",
       "\xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf"},
      {"\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", "\xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"},
      // Anything else is read as Latin-1, byte by byte.
      {"\xc0\xaf", "\\u00c0\\u00af"},                  // overlong
      {"\xc1\xbf", "\\u00c1\\u00bf"},                  // overlong
      {"\xe0\x9f\xbf", "\\u00e0\\u009f\\u00bf"},       // overlong
      {"\xf0\x8f\xbf\xbf", "\\u00f0\\u008f\\u00bf\\u00bf"},  // overlong
      {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},       // surrogate
      {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},  // past U+10FFFF
      {"\xf5\x80\x80\x80", "\\u00f5\\u0080\\u0080\\u0080"},
      {"\xff\xfe", "\\u00ff\\u00fe"},
      {"\x80", "\\u0080"},                              // lone continuation
      {"\xc3", "\\u00c3"},                              // cut short at the end
      {"\xe2\x82", "\\u00e2\\u0082"},
      {"\xc3(", "\\u00c3("},
      {"\xe2\x82\xac\xc3\xa9\xc3", "\xe2\x82\xac\xc3\xa9\\u00c3"},
  };
  for (const auto& c : cases) {
    // The leading "<" must survive, which shows that the function appends to its output and does
    // not replace it.
    std::string out = "<";
    AppendJsonText(out, c.text);
    EXPECT_EQ(out, "<" + c.want) << c.want;
  }
}

}  // namespace
}  // namespace lorvex
