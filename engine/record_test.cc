/*
 * Pins down the exact bytes the record writer gives in CSV, the delimited formats and JSON lines,
 * and what it leaves in the captures. No log is scanned: a test builds a routine, puts texts into
 * last_str by entry number, writes a range of entries and compares what reaches a string sink. The
 * writer sees later changes to the fixture's settings and texts, but each record resets the
 * captures, so a second one needs its texts filled in again.
 */
#include "engine/record.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/engine_testing.h"
#include "output/encode.h"
#include "output/output_testing.h"

namespace lorvex {
namespace {

using testing::Build;
using testing::E;
using F = FuncNum;

using testing::Format;

// A writer over a routine whose captures the test sets by hand.
struct Writer {
  // last_str gets one string more than the routine has entries, as the scanner's own vector does.
  // Tests that assign the whole vector keep to that size: two entries, three strings.
  explicit Writer(Program p, Settings s = {})
      : prog(std::move(p)),
        settings(std::move(s)),
        last_str(static_cast<size_t>(prog.RecCount()) + 1),
        lookups(testing::NoLookups()),
        out(sink),
        writer(prog, settings, last_str, lookups, out, kMaxFieldText) {}

  std::string Write(int64_t first, int64_t last) {
    sink.data.clear();
    EXPECT_TRUE(writer.Write(first, last));
    EXPECT_TRUE(out.Flush());
    return sink.data;
  }

  // Members are initialised in this order, whatever the constructor's list says: prog before
  // last_str, which is sized from it, sink before out, and writer last because it refers to
  // members above it.
  Program prog;
  Settings settings;
  std::vector<std::string> last_str;
  LookupFiles lookups;
  testing::StringSink sink;
  Output out;
  RecordWriter writer;
};

// Entries with a field name in Op4.
E Named(F f, const char* name) { return E{f, {-1, -1, -1, name}}; }

TEST(RecordWriterTest, Records) {
  struct {
    const char* what;
    int16_t format;
    std::vector<std::string> values;  // LastStr by entry
    int64_t first, last;
    std::string want;
  } cases[] = {
      {"three fields", 0, {"A", "B", "C", ""}, 0, 2, "A,B,C\r\n"},
      {"quoting", 0, {"a,b", "say \"x\"", "", "\r\n"}, 0, 3,
       "\"a,b\",\"say \"\"x\"\"\",,\"\r\n\"\r\n"},
      {"a range without a field is one empty field", 0, {"A"}, 0, -1, "\r\n"},
      {"entries after the last field give an empty one", 0,
       {"A", "B", "C", "D"}, 2, 4, "C,D,\r\n"},
      {"FIXED", 1, {"abcdefgh", "abc", "", ""}, 0, 1, "abcde|abc\r\n"},
      {"DELIMINATED", 2, {"a|b", "c", "", ""}, 0, 1, "'a|b'|c\r\n"},
      {"CUSTOM", 3, {"a|b", "'c'", "", ""}, 0, 1, "a|b|'c'\r\n"},
  };
  for (const auto& c : cases) {
    Settings s = c.format == 0 ? Format(0) : Format(c.format, "|", "'");
    // Only the FIXED row shows this limit, cutting abcdefgh to abcde; the seven characters of say
    // "x" pass whole in CSV.
    s.MaxFieldSize = 5;
    // HOME, entry 4, gives no field of its own, yet the range 2 to 4 runs past the last field and
    // so gains an empty one: C,D and a trailing comma.
    Writer w(Build({E{F::From}, E{F::Upto}, E{F::Line}, E{F::Aftr}, E{F::Home}}),
             s);
    for (size_t k = 0; k < c.values.size(); ++k) w.last_str[k] = c.values[k];
    EXPECT_EQ(w.Write(c.first, c.last), c.want) << c.what;
  }
}

TEST(RecordWriterTest, FormattingEntriesAmongPlainFields) {
  // The same bytes whether a field is a plain capture or comes through the
  // formatter (a group, a converting entry).
  Writer w(Build({E{F::From}, E{F::Apnd, {2}}, E{F::From}, E{F::Upto},
                  E{F::Valu, {7, "C"}}, E{F::Line}, E{F::Ignr, {1}},
                  E{F::Line}, E{F::Upto}}));
  // Entry 1 joins entries 2 and 3 into x,y with the outer spaces gone. VALU at 4 takes the empty
  // entry 5 as input and gives its operand 7, and IGNR at 6 keeps entry 7 out, so nine entries
  // give four fields.
  w.last_str = {"a,\"b", "", " x,", "y ", "", "", "", "hidden", "\"q\"", ""};
  EXPECT_EQ(w.Write(0, 8), "\"a,\"\"b\",\"x,y\",7,\"\"\"q\"\"\"\r\n");
}

TEST(RecordWriterTest, ResetsCapturesAfterARecord) {
  Settings s;
  s.XistTrueText = "yes";
  s.XistFalseText = "no";
  Writer w(Build({E{F::Last}, E{F::True}, E{F::Xist}, E{F::Onst}, E{F::Nost},
                  E{F::Fals}, E{F::From}, E{F::Conc, {"1"}}, E{F::Onea}}),
           s);
  for (std::string& t : w.last_str) t = "old";
  w.Write(0, 8);
  EXPECT_EQ(w.last_str, (std::vector<std::string>{"old", "yes", "no", "no",
                                                   "no", "no", "", "", "",
                                                   "old"}));
  // The reset uses the true and false texts in force at the time.
  w.settings.XistFalseText = "";
  // The record is written before its reset, so it still shows the "no" that the earlier reset
  // stored; the empty false text reaches the entries only afterwards.
  EXPECT_EQ(w.Write(0, 6), "old,yes,no,no,no,no,\r\n");
  EXPECT_EQ(w.last_str[2], "");
  EXPECT_EQ(w.last_str[5], "");
}

TEST(RecordWriterTest, ReadsSettingsForEveryRecord) {
  Writer w(Build({E{F::From}, E{F::Upto}}));
  w.last_str = {"a,b", "c", ""};
  EXPECT_EQ(w.Write(0, 1), "\"a,b\",c\r\n");
  w.settings = Format(1, "\t", "");
  w.last_str = {"a,b", "c", ""};
  EXPECT_EQ(w.Write(0, 1), "a,b\tc\r\n");
  w.settings = Format(0);
  w.settings.EncodeFormat = 1;
  // Encoding comes before the choice of quoting: the line end in the second text has become a
  // backslash and an n, so the field needs no quotes.
  w.last_str = {"a\\b", "c\n", ""};
  EXPECT_EQ(w.Write(0, 1), "a\\\\b,c\\n\r\n");
}

// In the duplicate case entry 1 already holds a_2, so the third field, also named a, becomes a_3.
// In the last case the group over X and Y is keyed X although X is empty and the text y comes from
// Y.
TEST(RecordWriterTest, JsonLines) {
  struct {
    const char* what;
    Program prog;
    std::vector<std::string> values;
    std::string want;
  } cases[] = {
      {"names and positions",
       Build({Named(F::From, "Time"), E{F::Upto}, Named(F::Upto, "Dmg")}),
       {"t", "u", "9"},
       "{\"Time\":\"t\",\"field2\":\"u\",\"Dmg\":\"9\"}\n"},
      {"duplicate keys get the lowest free suffix",
       Build({Named(F::From, "a"), Named(F::From, "a_2"), Named(F::From, "a"),
              Named(F::From, "a"), E{F::From}, Named(F::From, "field5")}),
       {"1", "2", "3", "4", "5", "6"},
       "{\"a\":\"1\",\"a_2\":\"2\",\"a_3\":\"3\",\"a_4\":\"4\","
       "\"field5\":\"5\",\"field5_2\":\"6\"}\n"},
      {"keys and values escaped, values not quoted as CSV",
       Build({Named(F::From, "k\"\\\x01")}),
       {"a,\"b\"\r\n\xc3\xa9\xff"},
       "{\"k\\\"\\\\\\u0001\":\"a,\\\"b\\\"\\r\\n\xc3\xa9\\u00ff\"}\n"},
      {"a range without fields", Build({E{F::Home}}), {""},
       "{\"field1\":\"\"}\n"},
      {"a group: its own name, else its first member's",
       Build({E{F::Apnd, {2}}, Named(F::From, "Who"), Named(F::From, "X"),
              E{F::Frst, {1, -1, -1, "G"}}, Named(F::From, "Y")}),
       {"", "a", "b", "", "c"},
       "{\"Who\":\"ab\",\"G\":\"c\"}\n"},
      {"a converting entry: the field command after it names the field",
       Build({E{F::Valu, {3}}, Named(F::From, "N"), E{F::Lkup, {1, 1, "x.csv", "L"}},
              E{F::Conc, {"1"}}}),
       {"", "12", "", "k"},
       "{\"N\":\"12\",\"L\":\"K\"}\n"},
      {"a group covers what its members take and is named as they are",
       Build({E{F::Apnd, {1}}, E{F::Date, {"Y4"}}, Named(F::From, "Year"),
              E{F::Frst, {1}}, E{F::Frst, {2}}, Named(F::From, "X"),
              Named(F::From, "Y"), Named(F::Upto, "Z")}),
       {"", "", "2000", "", "", "", "y", "z"},
       "{\"Year\":\"0/0/2000 0:0:0\",\"X\":\"y\",\"Z\":\"z\"}\n"},
  };
  for (auto& c : cases) {
    Writer w(c.prog, Format(4));
    for (size_t k = 0; k < c.values.size(); ++k) w.last_str[k] = c.values[k];
    EXPECT_EQ(w.Write(0, w.prog.RecCount() - 1), c.want) << c.what;
  }
}

TEST(RecordWriterTest, JsonKeyOfDeepGroups) {
  // Each group's only member is the next group, down to the named capture.
  Program prog;
  // A search for the key that recursed once per group would need 100,000 nested calls here.
  for (int n = 0; n < 100'000; ++n) {
    prog.RecDefs.push_back({F::Apnd, {1, -1, -1, -1}});
  }
  prog.ParamStr = {"V"};
  prog.ParamUpper = {"V"};
  prog.RecDefs.push_back({F::From, {-1, -1, -1, 0}});
  Writer w(prog, Format(4));
  w.last_str[100'000] = "x";
  EXPECT_EQ(w.Write(0, 100'000), "{\"V\":\"x\"}\n");
}

// A huge value goes out escaped in pieces: the bytes are those of one
// escape of the whole text, with UTF-8 sequences (valid, cut short, too
// long) and control bytes lying across every piece's edge.
TEST(RecordWriterTest, JsonHugeValuesAsOneEscape) {
  const std::string bits[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                              "\x80\x80\x80\x80\x80", "\xe2\x82", "\x01",
                              "\"", "\\", "a"};
  std::mt19937 rng(5);
  std::string big;
  while (big.size() < (size_t{3} << 20)) big += bits[rng() % std::size(bits)];
  const Program prog = Build({Named(F::From, "a"), Named(F::From, "a"),
                              E{F::From}, Named(F::Upto, "z")});
  Writer w(prog, Format(4));
  w.last_str[0] = "x";
  w.last_str[1] = big;
  // Dropping one byte shifts every sequence against the piece edges, so a split falls at other
  // bytes than in the field before.
  w.last_str[2] = big.substr(1);
  w.last_str[3] = "\x7f";
  std::string want = "{\"a\":\"x\",\"a_2\":\"";
  AppendJsonText(want, big);
  want += "\",\"field3\":\"";
  AppendJsonText(want, big.substr(1));
  want += "\",\"z\":\"\\u007f\"}\n";
  EXPECT_TRUE(w.Write(0, 3) == want);
}

TEST(RecordWriterTest, JsonKeysAreNotEncoded) {
  Settings s = Format(4);
  s.EncodeFormat = 1;
  Writer w(Build({Named(F::From, "a\tb")}), s);
  w.last_str = {"x\ty", ""};
  // The value is encoded first, tab to backslash and t, and JSON then doubles that backslash; the
  // key gets the JSON escape alone.
  EXPECT_EQ(w.Write(0, 0), "{\"a\\tb\":\"x\\\\ty\"}\n");
}

TEST(RecordWriterTest, StopsAtTheTextLimit) {
  // The group would join abc and def into 6 bytes, one over the limit of 5, though each member
  // fits alone. The entry reported is the group's, 0.
  Program prog = Build({E{F::Apnd, {2}}, E{F::From}, E{F::From}});
  Settings s;
  std::vector<std::string> last_str = {"", "abc", "def", ""};
  LookupFiles lookups = testing::NoLookups();
  testing::StringSink sink;
  Output out(sink);
  RecordWriter writer(prog, s, last_str, lookups, out, 5);
  EXPECT_FALSE(writer.Write(0, 2));
  EXPECT_EQ(writer.TooLongEntry(), 0);
  out.Flush();
  EXPECT_EQ(sink.data, "");
}

}  // namespace
}  // namespace lorvex
