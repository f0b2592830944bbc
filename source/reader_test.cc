/*
 * Checks how SourceReader cuts a source into lines in its two modes, text and binary, and how
 * RemoveWhiteSpace thins out runs. The table cases wrap their bytes in a StringSource that gives
 * out limited reads, drain it through ReadAll and compare the lines, repeating this for every size
 * in kReadSizes. The later tests drive ReadLine by hand to watch settings changed midway, output
 * flushing, read errors and progress reports.
 */
#include "source/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_testing.h"

namespace lorvex {
namespace {

using testing::StringSink;
using testing::StringSource;

// Every line a reader gives until the end of the source; the line returned
// by the read that found the source exhausted is marked with a trailing '$'.
std::vector<std::string> ReadAll(SourceReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  // The limit keeps a reader that never reports its end from hanging the test; the check after the
  // loop then fails.
  for (int guard = 0; guard < 10000 && !reader.EndOfSource(); ++guard) {
    EXPECT_TRUE(reader.ReadLine(line));
    // EndOfSource() is asked after the read, so the mark shows which read met the end: binary
    // "a\r\nb" gives "b$", while a text source gives its last line unmarked and then a lone "$".
    lines.push_back(reader.EndOfSource() ? line + "$" : line);
  }
  // Past the end ReadLine must return false and also clear the line, which still holds the
  // previous text here.
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(line, "");
  return lines;
}

// Builds a fresh source and reader per call, without output or progress hook; a max_read of 0 sets
// no limit on the reads.
std::vector<std::string> ReadAll(const std::string& data,
                                 const Settings& settings, size_t max_read) {
  StringSource src(data, max_read);
  SourceReader reader(src, settings, nullptr, nullptr);
  return ReadAll(reader);
}

using Lines = std::vector<std::string>;

// The lines must not depend on how the source hands out its bytes.
constexpr size_t kReadSizes[] = {0, 1, 2, 3, 511, 512, 513};

// Default settings select text mode. CR LF, a lone CR and a lone LF each end a line, so "a\r\r\nb"
// holds an empty line between its two ends. A dropped NUL still counts as content: NUL then Ctrl-Z
// gives an empty line before the end, Ctrl-Z alone does not.
TEST(TextReaderTest, LineEnds) {
  struct {
    const char* what;
    // Data with NUL bytes needs an explicit length, or the string would stop at the first one.
    // Literals are split after \x1a because a hex escape would swallow a following b or c.
    std::string data;
    Lines want;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", {"a", "b", "$"}},
      {"lone CR and lone LF", "a\rb\nc\r\n", {"a", "b", "c", "$"}},
      {"CR CR LF is an empty line", "a\r\r\nb\r\n", {"a", "", "b", "$"}},
      {"LF CR is two line ends", "a\n\rb\n", {"a", "", "b", "$"}},
      {"last line without a line end", "a\r\nbc", {"a", "bc", "$"}},
      {"CR as the last byte", "a\r", {"a", "$"}},
      {"empty source", "", {"$"}},
      {"NUL bytes drop out",
       std::string("a\0b\0\r\n\0c\r\n", 10),
       {"ab", "c", "$"}},
      {"a line of NULs is an empty line",
       std::string("a\r\n\0\0", 5),
       {"a", "", "$"}},
      {"a NUL between CR and LF keeps them apart",
       std::string("a\r\0\nb\n", 6),
       {"a", "", "b", "$"}},
      {"Ctrl-Z ends the source",
       "a\r\nb\x1a"
       "c\r\nd\r\n",
       {"a", "b", "$"}},
      {"Ctrl-Z at a line start",
       "a\r\n\x1a"
       "b\r\n",
       {"a", "$"}},
      {"Ctrl-Z after a NUL",
       std::string("a\n\0\x1a"
                   "b\n",
                   6),
       {"a", "", "$"}},
      {"tabs and blanks are a line", " \t\r\n", {" \t", "$"}},
  };
  Settings s;
  for (const auto& c : cases) {
    for (size_t n : kReadSizes) {
      EXPECT_EQ(ReadAll(c.data, s, n), c.want) << c.what << ", reads of " << n;
    }
  }
}

TEST(TextReaderTest, LongLinesAreReturnedWhole) {
  const std::string big(600000, 'x');
  Settings s;
  EXPECT_EQ(ReadAll(big + "\r\n" + big, s, 0), (Lines{big, big, "$"}));
}

// If text mode honoured these settings, "b" would cut the line and "a" would vanish from it.
TEST(TextReaderTest, IgnoresTerminatorAndWhiteSpace) {
  Settings s;
  s.LineTerminator = "b";
  s.WhiteSpace = "a";
  EXPECT_EQ(ReadAll("abc\r\n", s, 0), (Lines{"abc", "$"}));
}

// The line is cut first and white space removed afterwards, so a CR before the LF terminator
// disappears with it. A failed partial match must not hide a real one: in "a<EN<END>" the second
// "<" starts the terminator. With one-byte reads such matches span several reads.
TEST(BinaryReaderTest, Lines) {
  struct {
    const char* what;
    std::string term;
    std::string white;
    std::string data;
    Lines want;
  } cases[] = {
      {"ends in a terminator: one more empty line",
       "\r\n",
       "",
       "a\r\nb\r\n",
       {"a", "b", "$"}},
      {"no terminator at the end: the rest is the last line",
       "\r\n",
       "",
       "a\r\nb",
       {"a", "b$"}},
      {"empty source", "\r\n", "", "", {"$"}},
      {"LF terminator, CR white space",
       "\n",
       "\r",
       "first line\r\nsecond line\r\nthird lines\r\n",
       {"first line", "second line", "third lines", "$"}},
      {"LF and CR stay in the line, NUL and Ctrl-Z too",
       "\r\n",
       "",
       std::string("a\nb\rc\0\x1a\r\n", 9),
       {std::string("a\nb\rc\0\x1a", 7), "$"}},
      {"an empty terminator reads as CR LF",
       "",
       "",
       "a\r\nb\nc",
       {"a", "b\nc$"}},
      {"multi-byte terminator",
       "<END>",
       "",
       "a<EN<END>b<END><END>c",
       {"a<EN", "b", "", "c$"}},
      {"the first terminator of a run wins",
       "ab",
       "",
       "aab"
       "abb",
       {"a", "", "b$"}},
      {"white space removed from every line",
       "\n",
       "\r",
       "\ra\rb\r\n\r\r\n\r\r\r\r",
       {"ab", "\r", "\r\r$"}},
      {"a line reduced to nothing is empty",
       "\n",
       "\r",
       "\r\nx\n",
       {"", "x", "$"}},
  };
  for (const auto& c : cases) {
    Settings s;
    s.ReadLineType = 1;
    s.LineTerminator = c.term;
    s.WhiteSpace = c.white;
    for (size_t n : kReadSizes) {
      EXPECT_EQ(ReadAll(c.data, s, n), c.want) << c.what << ", reads of " << n;
    }
  }
}

// Places the terminator around multiples of 512 bytes. With 511 x's, CR is the last byte of one
// chunk and LF the first of the next, yet they must still match as one.
TEST(BinaryReaderTest, ChunkBoundaries) {
  Settings s;
  s.ReadLineType = 1;
  s.WhiteSpace = "";
  const std::string x511(511, 'x');
  const std::string y510(510, 'y');
  struct {
    const char* what;
    std::string data;
    Lines want;
  } cases[] = {
      {"CR at byte 512, LF at byte 513",
       x511 + "\r\nnext\r\n",
       {x511, "next", "$"}},
      {"terminator ends at byte 512", y510 + "\r\n", {y510, "$"}},
      {"source of 1024 bytes without a terminator",
       std::string(1024, 'z'),
       {std::string(1024, 'z') + "$"}},
      {"terminator at byte 1024 of 1025",
       std::string(1022, 'z') + "\r\nq",
       {std::string(1022, 'z'), "q$"}},
  };
  for (const auto& c : cases) {
    for (size_t n : kReadSizes) {
      EXPECT_EQ(ReadAll(c.data, s, n), c.want) << c.what << ", reads of " << n;
    }
  }
}

TEST(BinaryReaderTest, TerminatorAndWhiteSpaceAreReadForEveryLine) {
  Settings s;
  s.ReadLineType = 1;
  s.WhiteSpace = "";
  StringSource src("a;b\r\nc;d\r\ne");
  SourceReader reader(src, s, nullptr, nullptr);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "a;b");
  // The reader sees changes to the caller's Settings, so s must outlive it. The rest, "c;d\r\ne",
  // now splits at ";" into "c" and "d\r\ne", and removing CR LF from the latter gives "de".
  s.LineTerminator = ";";  // the bytes already read are cut anew
  s.WhiteSpace = "\r\n";
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "c");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "de");
  EXPECT_TRUE(reader.EndOfSource());
}

TEST(BinaryReaderTest, ReadModeIsFixedWhenTheReaderStarts) {
  Settings s;
  StringSource src("a;b\r\nc");
  SourceReader reader(src, s, nullptr, nullptr);
  // Switching after construction has no effect; in binary mode the line would end at ";" and be
  // "a".
  s.ReadLineType = 1;
  s.LineTerminator = ";";
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "a;b");
}

// A run of n adjacent occurrences shrinks to n / 2, rounded down: one vanishes, three leave one,
// five leave two. Separate runs are counted separately, so "a\rb\rc" loses both CRs.
TEST(RemoveWhiteSpaceTest, HalvesRuns) {
  struct {
    std::string line, white, want;
  } cases[] = {
      {"abc", "", "abc"},
      {"a\rb\rc", "\r", "abc"},
      {"ab\r\r", "\r", "ab\r"},
      {"\r\r\r", "\r", "\r"},
      {"\r\r\r\r", "\r", "\r\r"},
      {"\r\r\r\r\r", "\r", "\r\r"},
      {"x\r\ry\r", "\r", "x\ry"},
      {"abab", "ab", "ab"},
      {"ababab", "ab", "ab"},
      {"aabb", "ab", "ab"},  // the cut joins a new occurrence, left alone
      {"a b  c", " ", "ab c"},
      {"", "\r", ""},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    RemoveWhiteSpace(line, c.white);
    EXPECT_EQ(line, c.want) << "line of " << c.line.size() << " bytes";
  }
}

TEST(SourceReaderTest, FlushesTheOutputBeforeReadsThatMayWait) {
  for (bool may_wait : {true, false}) {
    for (int16_t mode : {0, 1}) {
      Settings s;
      s.ReadLineType = mode;
      // Reads of 3 bytes deliver one line each, so the second ReadLine has to go back to the
      // source after the Put.
      StringSource src("a\r\nb\r\n", 3);
      src.may_wait = may_wait;
      StringSink sink;
      Output out(sink);
      std::vector<std::string> seen;
      // Records what has reached the sink at the moment of each read, which shows whether Output
      // was flushed before it.
      src.on_read = [&] { seen.push_back(sink.data); };
      SourceReader reader(src, s, &out, nullptr);
      std::string line;
      ASSERT_TRUE(reader.ReadLine(line));
      EXPECT_EQ(line, "a");
      out.Put("rec a\r\n");
      ASSERT_TRUE(reader.ReadLine(line));
      EXPECT_EQ(line, "b");
      // Without a second read, seen.back() would date from before the Put and prove nothing.
      ASSERT_GE(seen.size(), 2u);
      EXPECT_EQ(seen.back(), may_wait ? "rec a\r\n" : "")
          << "may wait " << may_wait << ", mode " << mode;
    }
  }
}

TEST(SourceReaderTest, ReadFailureEndsTheSource) {
  for (int16_t mode : {0, 1}) {
    Settings s;
    s.ReadLineType = mode;
    StringSource src("a\r\nbc\r\nd\r\n");
    src.fail_at = 5;
    src.fail_errno = EIO;
    SourceReader reader(src, s, nullptr, nullptr);
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "a");
    EXPECT_FALSE(reader.Failed());
    // A read error ends the source just as a normal end does, so this loop finishes; only Failed()
    // and Error() tell the two apart.
    while (reader.ReadLine(line)) {
    }
    EXPECT_TRUE(reader.EndOfSource());
    EXPECT_TRUE(reader.Failed()) << "mode " << mode;
    EXPECT_EQ(reader.Error(), EIO);
  }
}

TEST(SourceReaderTest, ShowsTheReadPosition) {
  // Binary reading shows the next unread byte each time a further chunk of
  // 512 bytes is taken within a line; the first chunk of a read shows nothing.
  Settings s;
  s.ReadLineType = 1;
  std::vector<int64_t> shown;
  ProgressHook hook = [&](int64_t next) { shown.push_back(next); };
  // The source has 700 + 2 + 100 = 802 bytes. The first line takes 512, then the remaining 290,
  // and reports 803, the next byte counted from 1. The second line is already read by then and
  // adds no report.
  StringSource src(std::string(700, 'x') + "\r\n" + std::string(100, 'y'));
  SourceReader reader(src, s, nullptr, &hook);
  EXPECT_EQ(ReadAll(reader).size(), 2u);
  EXPECT_EQ(shown, (std::vector<int64_t>{803}));
}

}  // namespace
}  // namespace lorvex
