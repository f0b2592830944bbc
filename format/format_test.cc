/*
 * Checks how field values are read from a record layout, by building small routines in memory and
 * comparing the texts that come out. A Routine holds the entries and their captures, a Disk stands
 * behind LookupFiles as its file system, and Record walks a range with GetFieldStr the way a
 * record writer does, feeding Values for the plain comparisons. A FieldContext only refers to the
 * program, captures and lookups, and the callbacks made by Disk point back at it, so these objects
 * are declared first and outlive their users. LKUP results are also compared with NaiveLookup, a
 * slow scan that keeps nothing between calls, to show that remembered state never changes an
 * answer.
 */
#include "format/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "model/program.h"

namespace lorvex {
namespace {

// Marks an operand the entry doesn't have. Text gives indexes from 0 up, so -1 can't be mistaken
// for a text.
constexpr int32_t kNone = -1;

// A hand-built routine: entries with their operands and captures.
struct Routine {
  // prog.RecDefs and last grow together in Add, so last[i] is the capture of entry i. Pushing to
  // one alone would shift the captures against the entries.
  Program prog;
  std::vector<std::string> last;

  // Stores s and returns its index for use as a text operand. The upper-cased copy must be pushed
  // first because s is moved from on the next line; both lists get one element per call, so one
  // index serves both.
  int32_t Text(std::string s) {
    prog.ParamUpper.push_back(UpperCase(s));
    prog.ParamStr.push_back(std::move(s));
    return static_cast<int32_t>(prog.ParamStr.size() - 1);
  }
  // Appends one entry and returns the routine for chaining. A call such as r.Add(f, r.Text("Y4"))
  // is fine inside a chain, since Text touches the text lists and not the entries.
  Routine& Add(FuncNum f, int32_t op1 = kNone, int32_t op2 = kNone,
               int32_t op3 = kNone, std::string capture = "") {
    RecDef e;
    e.func = f;
    e.op[0] = op1, e.op[1] = op2, e.op[2] = op3;
    prog.RecDefs.push_back(e);
    last.push_back(std::move(capture));
    return *this;
  }
  // A plain field without operands, whose value is just its capture.
  Routine& Field(std::string capture) {
    return Add(FuncNum::From, kNone, kNone, kNone, std::move(capture));
  }
};

// An in-memory file system for lookup files; counts reads, keeps warnings.
struct Disk {
  // A name absent from this map acts as a file that cannot be opened, while an empty string is a
  // file that opens and has no lines.
  std::map<std::string, std::string> files;
  std::map<std::string, int> reads;
  std::vector<std::string> warnings;

  // Both callbacks capture this, so the Disk must stay where it is and outlive the LookupFiles it
  // returns. Files may still be added later, up to the first lookup that names them.
  LookupFiles Make() {
    return LookupFiles(
        [this](const std::string& name) -> std::optional<std::string> {
          // Counted before the search, so a failed open counts as a read too and tests can see
          // that it isn't tried again.
          ++reads[name];
          auto it = files.find(name);
          if (it == files.end()) return std::nullopt;
          return it->second;
        },
        [this](const std::string& msg) { warnings.push_back(msg); });
  }
};

// A field's text with the entry that gave it, or -1 when no field entry was left.
struct Got {
  std::string value;
  int64_t at;
};

// The record writer's walk: one field, then more while the cursor lies in
// the range.
std::vector<Got> Record(Routine& r, LookupFiles& lookups, int64_t first,
                        int64_t last) {
  // The members not listed keep their defaults: layout stays null, so GetFieldStr makes the record
  // layout itself on each call.
  FieldContext ctx{r.prog, r.last, lookups};
  std::vector<Got> out;
  int64_t cursor = first;
  // The body runs before the range is tested, so even an empty range yields one field. The cap of
  // 1000 fields ends the loop if a cursor ever fails to move.
  do {
    // -2 is neither an entry index nor the -1 for "none", so a call that leaves at unwritten shows
    // up in the result.
    int64_t at = -2;
    std::string v = GetFieldStr(ctx, cursor, last, &at);
    out.push_back({v, at});
  } while (cursor <= last && out.size() < 1000);
  return out;
}

// The field texts of a range, by default the whole routine. The default last of -2 is replaced by
// the index of the last entry, which isn't known until the routine is built. The Disk here is
// empty, so an LKUP entry would find no file.
std::vector<std::string> Values(Routine& r, int64_t first = 0,
                                int64_t last = -2) {
  Disk disk;
  LookupFiles lookups = disk.Make();
  if (last == -2) last = r.prog.RecCount() - 1;
  std::vector<std::string> v;
  for (const Got& g : Record(r, lookups, first, last)) v.push_back(g.value);
  return v;
}

using Strings = std::vector<std::string>;

TEST(GetFieldStrTest, FieldEntriesGiveTheirCaptures) {
  Routine r;
  r.Field("a").Add(FuncNum::Home).Add(FuncNum::Xist, kNone, kNone, kNone, "1");
  Disk disk;
  LookupFiles lookups = disk.Make();
  FieldContext ctx{r.prog, r.last, lookups};
  int64_t index = 0, at = -2;
  EXPECT_EQ(GetFieldStr(ctx, index, 2, &at), "a");
  EXPECT_EQ(index, 1);
  EXPECT_EQ(at, 0);
  // The cursor stands on the Home entry at 1, which gives no field. It is passed over, Xist at 2
  // answers, and the cursor ends at 3.
  EXPECT_EQ(GetFieldStr(ctx, index, 2, &at), "1");
  EXPECT_EQ(index, 3);
  EXPECT_EQ(at, 2);
}

TEST(GetFieldStrTest, RangeEndingInOtherEntriesGivesOneEmptyField) {
  Routine r;
  r.Field("a").Field("b").Add(FuncNum::Home).Add(FuncNum::Lnrt, 3);
  // After "b" the cursor is 2, still within last = 3, so the walk asks once more and gets an empty
  // text from the two entries that are no fields.
  EXPECT_EQ(Values(r), (Strings{"a", "b", ""}));

  Disk disk;
  LookupFiles lookups = disk.Make();
  FieldContext ctx{r.prog, r.last, lookups};
  int64_t index = 2, at = -2;
  EXPECT_EQ(GetFieldStr(ctx, index, 3, &at), "");
  EXPECT_EQ(index, 4);
  EXPECT_EQ(at, -1);
  // A range that lies wholly past the routine, and one below entry 0.
  index = 10;
  EXPECT_EQ(GetFieldStr(ctx, index, 1'000'000'000'000, &at), "");
  EXPECT_EQ(index, 1'000'000'000'001);
  // A start below 0 behaves like a start at entry 0. Both huge distances must be jumped, not
  // stepped through, or the test would take far too long.
  index = -1'000'000'000'000;
  EXPECT_EQ(GetFieldStr(ctx, index, 0, &at), "a");
  EXPECT_EQ(index, 1);
}

// Members are trimmed before they are joined: " 12", "" and "ab " give "12ab". The value is keyed
// by the APND entry at 0, not by a member, and "next" at 4 lies outside the count of 3.
TEST(GetFieldStrTest, AppendTrimsAndJoins) {
  Routine r;
  r.Add(FuncNum::Apnd, 3).Field(" 12").Field("").Field("ab ").Field("next");
  Disk disk;
  LookupFiles lookups = disk.Make();
  std::vector<Got> got = Record(r, lookups, 0, 4);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].value, "12ab");
  EXPECT_EQ(got[0].at, 0);
  EXPECT_EQ(got[1].value, "next");
  EXPECT_EQ(got[1].at, 4);
}

// A count of 3 takes three entries whichever of them gives the value. In early, "a" wins at once,
// yet "b" and "c" are passed as well, so the next field is "d".
TEST(GetFieldStrTest, FirstNonEmptyAlwaysMovesPastItsMembers) {
  Routine r;
  r.Add(FuncNum::Frst, 3).Field("").Field("  ").Field(" x ").Field("next");
  EXPECT_EQ(Values(r), (Strings{"x", "next"}));

  Routine early;
  early.Add(FuncNum::Frst, 3).Field("a").Field("b").Field("c").Field("d");
  EXPECT_EQ(Values(early), (Strings{"a", "d"}));

  Routine none;
  none.Add(FuncNum::Frst, 2).Field(" ").Field("").Field("d");
  EXPECT_EQ(Values(none), (Strings{"", "d"}));
}

// The count spans entries, not fields. APND 3 at entry 0 covers entries 1 to 3: Home adds nothing,
// and the FRST at 2 takes entries 3 and 4. The cursor then lands on "z" at 5, beyond the APND's
// own count. In the second routine the inner APND at 2 takes "b" and "c", giving "abc".
TEST(GetFieldStrTest, GroupMembersSkipOtherEntriesAndNest) {
  Routine r;  // APND over FRST: the FRST's members reach past the APND's.
  r.Add(FuncNum::Apnd, 3)
      .Add(FuncNum::Home)
      .Add(FuncNum::Frst, 2)
      .Field("")
      .Field("y")
      .Field("z");
  EXPECT_EQ(Values(r), (Strings{"y", "z"}));

  Routine both;
  both.Add(FuncNum::Apnd, 2).Field("a").Add(FuncNum::Apnd, 2).Field("b")
      .Field("c").Field("d");
  EXPECT_EQ(Values(both), (Strings{"abc", "d"}));
}

TEST(GetFieldStrTest, GroupsMovePastWhatTheirMembersTake) {
  // A converting member takes its partner and a group member its own
  // members, also past the group's last member; FRST moves past them even
  // when an earlier member gave its value, and so does IGNR's count.
  using F = FuncNum;
  struct {
    const char* what;
    std::function<void(Routine&)> build;
    Strings want;
  } cases[] = {
      {"FRST over DATE",
       [](Routine& r) {
         // The DATE is the sole member, and its partner "2000" lies one entry past the count. If
         // the group moved by its count alone, "2000" would turn up as a field of its own.
         r.Add(F::Frst, 1).Add(F::Date, r.Text("Y4")).Field("2000");
       },
       {"0/0/2000 0:0:0", "next"}},
      {"APND over DATE",
       [](Routine& r) {
         r.Add(F::Apnd, 1).Add(F::Date, r.Text("Y4")).Field("2000");
       },
       {"0/0/2000 0:0:0", "next"}},
      {"FRST over FRST",
       [](Routine& r) { r.Add(F::Frst, 1).Add(F::Frst, 1).Field("x"); },
       {"x", "next"}},
      {"FRST over APND",
       [](Routine& r) {
         r.Add(F::Frst, 1).Add(F::Apnd, 2).Field("a").Field(" b");
       },
       {"ab", "next"}},
      {"FRST found early, a DATE after",
       [](Routine& r) {
         // "a" settles the value, so the DATE is never needed, but its partner "1" must still be
         // passed.
         r.Add(F::Frst, 2).Field("a").Add(F::Date, r.Text("Y4")).Field("1");
       },
       {"a", "next"}},
      {"FRST over IGNR",
       [](Routine& r) {
         // IGNR gives no value, so the FRST stays empty, yet the two entries it skips are gone for
         // the outer walk too.
         r.Add(F::Frst, 1).Add(F::Ignr, 2).Field("a").Field("b");
       },
       {"", "next"}},
  };
  for (const auto& c : cases) {
    Routine r;
    c.build(r);
    // Added after each case as a marker: a group that moves too little leaves an extra field
    // before it, and one that moves too far swallows it.
    r.Field("next");
    EXPECT_EQ(Values(r), c.want) << c.what;
  }
}

// A reader that called itself once per level could exhaust the call stack at 100,000 levels, and
// one that measured each inner group afresh would take quadratic time.
TEST(GetFieldStrTest, DeepNestingNeedsNoCallStack) {
  // Each group's only member is the next group: one field, read in time
  // proportional to the routine.
  for (const char* shape : {"APND", "FRST", "both"}) {
    Routine r;
    for (int n = 0; n < 100'000; ++n) {
      // Picks the group by the first letter of the shape: "FRST" makes all of them FRST, "both"
      // makes the odd ones FRST, and "APND" none.
      const bool frst = shape[0] == 'F' || (shape[0] == 'b' && n % 2 == 1);
      r.Add(frst ? FuncNum::Frst : FuncNum::Apnd, 1);
    }
    r.Field(" x ").Field("y");
    EXPECT_EQ(Values(r), (Strings{"x", "y"})) << shape;
  }
}

// A group without members still is a field, an empty one, and both entries after it stay separate
// fields. IGNR is no field, so with a count of 0 or -1 it leaves no trace in the output.
TEST(GetFieldStrTest, CountsBelowOneTakeNoMembers) {
  struct {
    FuncNum group;
    int32_t count;
    Strings want;
  } cases[] = {
      {FuncNum::Apnd, 0, {"", "x", "y"}},
      {FuncNum::Apnd, -5, {"", "x", "y"}},
      {FuncNum::Frst, 0, {"", "x", "y"}},
      {FuncNum::Frst, -32768, {"", "x", "y"}},
      {FuncNum::Ignr, 0, {"x", "y"}},
      {FuncNum::Ignr, -1, {"x", "y"}},
      {FuncNum::Ignr, 1, {"y"}},
  };
  for (const auto& c : cases) {
    Routine r;
    r.Add(c.group, c.count).Field("x").Field("y");
    EXPECT_EQ(Values(r), c.want) << int(c.group) << " count " << c.count;
  }
}

// IGNR 2 skips the APND and "b" without looking at the APND's count of 5. Were that count applied,
// "c" would be lost as well.
TEST(GetFieldStrTest, IgnoreSkipsItsEntriesWhateverTheyAre) {
  Routine r;
  r.Add(FuncNum::Ignr, 2).Add(FuncNum::Apnd, 5).Field("b").Field("c");
  EXPECT_EQ(Values(r), (Strings{"c"}));

  Routine tail;  // an IGNR reaching past the range ends it
  tail.Field("a").Add(FuncNum::Ignr, 9).Field("b");
  Disk disk;
  LookupFiles lookups = disk.Make();
  FieldContext ctx{tail.prog, tail.last, lookups};
  int64_t index = 1;
  EXPECT_EQ(GetFieldStr(ctx, index, 2), "");
  // From IGNR at 1 the cursor moves to 1 + 1 + 9 = 11, past both the range and the routine.
  EXPECT_EQ(index, 11);
}

// A count may reach beyond the routine: members end with the last entry. APND with nothing after
// it gives an empty field, and FRST 32767 finds "q" among the two entries there are.
TEST(GetFieldStrTest, GroupAsLastEntryGivesOneField) {
  Routine r;
  r.Field("a").Add(FuncNum::Apnd, 3);
  EXPECT_EQ(Values(r), (Strings{"a", ""}));
  Routine f;
  f.Add(FuncNum::Frst, 32767).Field("").Field(" q");
  EXPECT_EQ(Values(f), (Strings{"q"}));
}

// DATE uses the capture of the entry after it, here a Conc, and takes that entry along.
// "10/09/2000" read by M2/D2/Y4 gives 10, 9 and 2000; numbers are written without leading zeros,
// and the time parts no code reads stay 0.
TEST(GetFieldStrTest, DateReadsTheNextEntry) {
  Routine r;
  r.Add(FuncNum::Date, r.Text("M2/D2/Y4"))
      .Add(FuncNum::Conc, r.Text("1"), kNone, kNone, "10/09/2000")
      .Field("after");
  EXPECT_EQ(Values(r), (Strings{"10/9/2000 0:0:0", "after"}));

  Routine bare;  // no pattern reads as the empty one
  bare.Add(FuncNum::Date).Field("10/09/2000");
  EXPECT_EQ(Values(bare), (Strings{"0/0/0 0:0:0"}));
}

// A converting entry with no partner works on an empty text and still moves the cursor by two,
// from 1 to 3. Operand 0 is chosen to suit each command: for DATE it is the index of an empty
// text, for the others the number 0.
TEST(GetFieldStrTest, ConvertingEntryAtTheEndReadsNothing) {
  struct {
    FuncNum func;
    const char* want;
  } cases[] = {
      {FuncNum::Date, "0/0/0 0:0:0"},
      {FuncNum::Valu, "0"},
      {FuncNum::Slct, "0"},  // the empty key matches the one empty item
      {FuncNum::Lkup, ""},
  };
  for (const auto& c : cases) {
    Routine r;
    r.Field("a").Add(c.func, 0, r.Text(""), r.Text(""));
    Disk disk;
    LookupFiles lookups = disk.Make();
    FieldContext ctx{r.prog, r.last, lookups};
    int64_t index = 1, at = -2;
    EXPECT_EQ(GetFieldStr(ctx, index, 1, &at), c.want) << int(c.func);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(at, 1);
  }
}

// The limit itself is allowed: "abc" and "de" make exactly 5 bytes. In the second routine the
// inner APND would reach 6, so too_long_entry names entry 1, where the text grew too long, not the
// outer group at 0. The cursor ends past last, which stops a walk like the one in Record.
TEST(GetFieldStrTest, AppendStopsAtTheSizeLimit) {
  Routine r;
  r.Field("a").Add(FuncNum::Apnd, 2).Field("abc").Field("de").Field("z");
  Disk disk;
  LookupFiles lookups = disk.Make();
  FieldContext ctx{r.prog, r.last, lookups};
  ctx.max_text = 5;
  int64_t index = 1;
  EXPECT_EQ(GetFieldStr(ctx, index, 4), "abcde");
  EXPECT_EQ(ctx.too_long_entry, -1);

  Routine big;
  big.Add(FuncNum::Apnd, 1).Add(FuncNum::Apnd, 2).Field("abc").Field("def")
      .Field("z");
  FieldContext ctx2{big.prog, big.last, lookups};
  ctx2.max_text = 5;
  index = 0;
  EXPECT_EQ(GetFieldStr(ctx2, index, 4), "");
  EXPECT_EQ(ctx2.too_long_entry, 1);
  EXPECT_GT(index, 4);
}

// LKUP result column, key column, file, capture.
std::string LookupValue(LookupFiles& lookups, int32_t result_col,
                        int32_t key_col, const std::string& file,
                        const std::string& capture) {
  Routine r;
  r.Add(FuncNum::Lkup, result_col, key_col, r.Text(file)).Field(capture);
  FieldContext ctx{r.prog, r.last, lookups};
  int64_t index = 0;
  std::string v = GetFieldStr(ctx, index, 1);
  // LKUP and its capture are both used up, whether or not a line matched.
  EXPECT_EQ(index, 2);
  return v;
}

TEST(LookupFieldTest, Examples) {
  Disk disk;
  disk.files["fruit.txt"] = "A,Apple\r\nB,Banana\r\n";
  disk.files["blank.txt"] = "A, Apple\n B,Bean\n";
  // Lines here end in a lone CR. Either quote mark encloses a column, is dropped from its text and
  // lets a comma stand inside it.
  disk.files["quoted.txt"] = "\"x,y\",'Q'\rk,\"one, two\",3\r";
  disk.files["empty.txt"] = "";
  LookupFiles lookups = disk.Make();
  struct {
    int32_t result_col, key_col;
    const char* file;
    const char* capture;
    const char* want;
  } cases[] = {
      {2, 1, "fruit.txt", "b", "Banana"},
      {2, 1, "fruit.txt", "A", "Apple"},
      {2, 1, "fruit.txt", "c", "C"},
      {1, 2, "fruit.txt", "apple", "A"},
      {3, 1, "fruit.txt", "a", ""},        // the line has no third column
      {0, 1, "fruit.txt", "a", ""},        // no column below 1
      {2, 0, "fruit.txt", "a", "A"},       // a key column below 1 matches none
      {2, -3, "fruit.txt", "", ""},
      {2, 1, "blank.txt", "a", " Apple"},  // columns are not trimmed
      {2, 1, "blank.txt", "b", "B"},       // " B" never matches "B"
      {2, 1, "blank.txt", " b", "Bean"},
      {2, 1, "quoted.txt", "X,Y", "Q"},
      {2, 1, "quoted.txt", "K", "one, two"},
      {3, 1, "quoted.txt", "k", "3"},
      {2, 1, "empty.txt", "z", "Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupValue(lookups, c.result_col, c.key_col, c.file,
                          c.capture),
              c.want)
        << c.file << " result " << c.result_col << " key " << c.key_col
        << " capture '" << c.capture << "'";
  }
  // All the fruit.txt cases share one LookupFiles, so the file is read once for both key columns
  // used.
  EXPECT_EQ(disk.reads["fruit.txt"], 1);
  EXPECT_TRUE(disk.warnings.empty());
}

TEST(LookupFieldTest, MissingFileWarnsOnceWhenFirstNeeded) {
  Disk disk;
  LookupFiles lookups = disk.Make();
  // Making the LookupFiles opens nothing; the first lookup that names a file does.
  EXPECT_TRUE(disk.warnings.empty());
  EXPECT_EQ(LookupValue(lookups, 2, 1, "Sub\\Gone.txt", "abc"), "ABC");
  EXPECT_EQ(LookupValue(lookups, 2, 1, "Sub\\Gone.txt", "x"), "X");
  // A key column of 0 can match no line, but the file is still opened, so the warning for it
  // appears.
  EXPECT_EQ(LookupValue(lookups, 2, 0, "other.txt", "y"), "Y");
  EXPECT_EQ(disk.warnings,
            (Strings{"WARNING! Couldn't Open Lookup File 'Sub\\Gone.txt'",
                     "WARNING! Couldn't Open Lookup File 'other.txt'"}));
  EXPECT_EQ(disk.reads["Sub\\Gone.txt"], 1);
}

// The lookup as a fresh scan of the file: each line cut with NextToken up
// to the columns needed, the first line whose key column matches wins.
std::string NaiveLookup(std::string_view bytes, int64_t result_col,
                        int64_t key_col, const std::string& key) {
  // No column can match, so the key itself is the answer. The key must come in upper case, since
  // it is compared with upper-cased columns.
  if (key_col < 1) return key;
  std::vector<std::string_view> lines;
  size_t b = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(b, i - b));
    // CR LF is one line end. Without this step an empty line would follow each CR LF, and a search
    // for the empty key could stop there.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    b = i + 1;
  }
  // A last line without a line end counts, but bytes ending in a line end leave b equal to the
  // size and add no empty line.
  if (b < bytes.size()) lines.push_back(bytes.substr(b));
  for (std::string_view rest : lines) {
    std::string key_text, result;
    for (int64_t col = 1; col <= std::max(key_col, result_col); ++col) {
      std::string t = NextToken(rest);
      // Two separate tests, because the key and result columns may be the same. A result_col below
      // 1 is never reached and leaves result empty.
      if (col == key_col) key_text = t;
      if (col == result_col) result = t;
    }
    if (UpperCase(key_text) == key) return result;
  }
  return key;
}

// Columns run from -1 to 6, from below the first to past the five of the widest line. The files
// mix line ends, quotes, empty lines and the keys k1 and K1, which are equal once upper-cased, so
// that the first line must win.
TEST(LookupFilesTest, SameAsScanningTheFile) {
  const std::map<std::string, std::string> files = {
      {"a", "k1,v1,w1\r\nK1,dup,w2\r\nk2,\"v,2\",w3\n\nk3\rk4,,x\r\n"},
      {"b", " sp,'q''x',z\n'a,b',c,\"d\nx, y ,z\n,empty key,e\n"},
      {"c", "one,two,three,four,five\r\n,,,,\r\nlast,"},
  };
  const char* keys[] = {"",   "K1", "K2",  "K3",  "K4",   "X", "A,B",
                        " SP", "ONE", "TWO", "LAST", "V1", "NONE"};
  Disk disk;
  for (const auto& [name, bytes] : files) disk.files[name] = bytes;
  LookupFiles lookups = disk.Make();
  for (const auto& [name, bytes] : files) {
    for (int64_t key_col = -1; key_col <= 6; ++key_col) {
      for (int64_t result_col = -1; result_col <= 6; ++result_col) {
        for (const char* key : keys) {
          EXPECT_EQ(lookups.Lookup(name, result_col, key_col, key),
                    NaiveLookup(bytes, result_col, key_col, key))
              << "file " << name << " result " << result_col << " key "
              << key_col << " '" << key << "'";
        }
      }
    }
    EXPECT_EQ(disk.reads[name], 1) << name;
  }
}

// Calls in a row, each for its own file, columns and key (keys that differ
// only in case, in length or past a long shared start), give what a fresh
// scan gives.
TEST(LookupFilesTest, CallsInARowGiveWhatEachGivesAlone) {
  const std::string long_key(70, 'k');
  const std::map<std::string, std::string> files = {
      {"a", "k1,v1,w1\nK1,dup,w2\nk,short,w3\nk10,ten,w4\n" + long_key +
                ",long,w5\n" + long_key + "x,longer,w6\n"},
      {"b", "k1,b1\nk,b2\n"},
  };
  Disk disk;
  for (const auto& [name, bytes] : files) disk.files[name] = bytes;
  LookupFiles lookups = disk.Make();
  const std::string keys[] = {"k1",     "K1",     "k",   "k10",
                              "K1 ",    long_key, long_key + "x",
                              long_key + "X", "kx",  ""};
  const struct {
    const char* file;
    int64_t result_col, key_col;
  } uses[] = {{"a", 2, 1}, {"a", 3, 1}, {"b", 2, 1}, {"a", 1, 2},
              {"gone", 2, 1}, {"a", 2, 0}};
  for (int round = 0; round < 3; ++round) {
    for (const auto& u : uses) {
      for (size_t n = 0; n < std::size(keys); ++n) {
        // Each key twice, and the keys in another order every round.
        const std::string& key = keys[(n * (round + 1)) % std::size(keys)];
        // The second call repeats the first at once, so an answer taken from memory is held to the
        // same result as a fresh one.
        for (int twice = 0; twice < 2; ++twice) {
          // Text already in out must survive, as AppendLookup adds to it.
          std::string out = "<";
          lookups.AppendLookup(out, u.file, u.result_col, u.key_col, key);
          const auto it = files.find(u.file);
          const std::string want =
              it == files.end()
                  ? UpperCase(key)
                  : NaiveLookup(it->second, u.result_col, u.key_col,
                                UpperCase(key));
          EXPECT_EQ(out, "<" + want) << u.file << " result " << u.result_col
                                     << " key " << u.key_col << " '" << key
                                     << "'";
        }
      }
    }
  }
  EXPECT_EQ(disk.warnings,
            (Strings{"WARNING! Couldn't Open Lookup File 'gone'"}));
  EXPECT_EQ(disk.reads["a"], 1);
  // A failed open is remembered as well: three rounds of lookups ask the reader once.
  EXPECT_EQ(disk.reads["gone"], 1);

  // More keys of one size than a run keeps at hand, in a row, twice.
  disk.files["many"] = "";
  // The 300 keys q100 to q399 are four bytes each, so size alone can't tell them apart.
  for (int n = 100; n < 400; ++n) {
    disk.files["many"] += "q" + std::to_string(n) + ",v" + std::to_string(n) +
                          "\n";
  }
  for (int round = 0; round < 2; ++round) {
    // From 400 on no line matches and the upper-cased key comes back, such as "Q400".
    for (int n = 100; n < 700; ++n) {
      const std::string key = "q" + std::to_string(n);
      const std::string want = (n < 400 ? "v" : "Q") + std::to_string(n);
      EXPECT_EQ(lookups.Lookup("many", 2, 1, key), want);
    }
  }
}

TEST(SelectFieldTest, PositionInListElseText) {
  std::string many;
  // The separator goes before each item but the first, since a trailing one would add an empty
  // item. The items are i0 to i44.
  for (int n = 0; n < 45; ++n) many += (n ? ";i" : "i") + std::to_string(n);
  // The result is base plus the 0-based position, so "c" in "a;b;c" gives -5 + 2 = -3, and 32767 +
  // 2 gives 32769 without wrapping at 16 bits. Empty items count and match an empty capture. An
  // item "default" never matches, even when listed. Positions 0 to 40 are searched; i41 and later
  // give the else text.
  struct {
    int32_t base;
    const char* list;
    const char* capture;
    const char* want;
  } cases[] = {
      {10, "red;green;blue", "GREEN", "11"},
      {10, "red;green;blue", "Blue", "12"},
      {10, "red;green;blue", "red", "10"},
      {10, "red;green;blue", "pink", "none"},
      {10, "red;green;blue", "default", "none"},
      {10, "red;default;blue", "DEFAULT", "none"},
      {-5, "a;b;c", "c", "-3"},
      {32767, "a;b;c", "c", "32769"},
      {0, "a;;b", "", "1"},
      {0, "a;b;", "", "2"},
      {0, many.c_str(), "i40", "40"},
      {0, many.c_str(), "I40", "40"},
      {0, many.c_str(), "i41", "none"},
      {0, many.c_str(), "i44", "none"},
  };
  for (const auto& c : cases) {
    Routine r;
    r.Add(FuncNum::Slct, c.base, r.Text("none"), r.Text(c.list))
        .Field(c.capture);
    EXPECT_EQ(Values(r), (Strings{c.want}))
        << "base " << c.base << " list '" << c.list << "' capture '"
        << c.capture << "'";
  }
}

TEST(SelectFieldTest, ListChangedInPlaceAndLongKeys) {
  Routine r;
  // The index is kept so that the tests below can change the list under the same entry. Just
  // ParamStr changes, not ParamUpper, so the expected answers hold only if SLCT reads its list
  // from ParamStr.
  const int32_t list = r.Text("red;green;blue");
  r.Add(FuncNum::Slct, 0, r.Text("none"), list).Field("");
  Disk disk;
  LookupFiles lookups = disk.Make();
  // Sets the partner's capture and converts entry 0 with a new context each time, so anything
  // carried from one call to the next lives outside the context.
  auto select = [&](const std::string& key) {
    r.last[1] = key;
    std::string out;
    FieldContext ctx{r.prog, r.last, lookups};
    EXPECT_TRUE(AppendConverted(ctx, 0, out));
    return out;
  };
  EXPECT_EQ(select("Green"), "1");
  // Same string object, same length, one byte changed: a split list remembered by address or size
  // alone would still find "red".
  r.prog.ParamStr[list][0] = 'b';  // "bed;green;blue", same string
  EXPECT_EQ(select("red"), "none");
  EXPECT_EQ(select("BED"), "0");
  r.prog.ParamStr[list] = "Long-item-one;long-item-two;x;LONG-ITEM-TWO";
  EXPECT_EQ(select("long-item-two"), "1");
  EXPECT_EQ(select("LONG-ITEM-TW"), "none");
  EXPECT_EQ(select("long-item-two "), "none");
  EXPECT_EQ(select("X"), "2");
  EXPECT_EQ(select("Long-ite"), "none");  // eight bytes of a longer item
  // Items of eight, seven and nine bytes with a shared start must be told apart by length as well
  // as by content.
  r.prog.ParamStr[list] = "abcdefgh;abcdefg;abcdefghi";
  EXPECT_EQ(select("ABCDEFG"), "1");
  EXPECT_EQ(select("abcdefgh"), "0");
  EXPECT_EQ(select("abcdefghI"), "2");
  // The explicit length of 4 keeps the zero byte, which would otherwise end the literal. The items
  // are "a" plus a zero byte at 0, and "a" at 1.
  r.prog.ParamStr[list] = std::string("a\0;a", 4);  // a zero byte counts
  EXPECT_EQ(select("A"), "1");
  EXPECT_EQ(select(std::string("a\0", 2)), "0");
}

TEST(ValueFieldTest, Notations) {
  // C reads a leading 0 as octal, so "09" stops before the 9 and gives 0, not the fallback; "x1"
  // starts no number and does fall back. BASIC needs &H or &O, so a plain "42" falls back. ASM
  // returns the text untouched, while decimal gives 0 for "abc". 0x20000000000001 is 2^53 + 1,
  // which a double can't hold, so its exact result shows that the digits are read as an integer.
  struct {
    const char* v;
    const char* notation;
    int16_t fallback;
    const char* want;
  } cases[] = {
      {"0x1F", "C", 7, "31"},
      {"0X1f", "c", 7, "31"},
      {"017", "C", 7, "15"},
      {"0", "C", 7, "0"},
      {"09", "C", 7, "0"},
      {"42", "C", 7, "42"},
      {"1.5", "C", 7, "1.5"},
      {"x1", "C", 7, "7"},
      {" 42", "C", 7, "7"},   // no blanks skipped here
      {"", "C", -3, "-3"},
      {"&h10", "BASIC", 7, "16"},
      {"&O17", "BASIC", 7, "15"},
      {"  &H10", "basic", 7, "16"},
      {"&HFFFF", "BASIC", 7, "65535"},
      {"42", "BASIC", 7, "7"},
      {"&17", "BASIC", 7, "7"},
      {"0FFh", "ASM", 7, "0FFh"},
      {" x ", "asm", 7, " x "},
      {"12abc", "", 7, "12"},
      {"abc", "", 7, "0"},
      {"-3", "", 7, "-3"},
      {"2.50", "", 7, "2.5"},
      {"1e3", "", 7, "1000"},
      {"1e300", "", 7, "1e+300"},
      {"&H1F", "HEX", 7, "31"},
      // Hex and octal digits are read exactly up to 64 bits; past that the
      // value is read as a real number.
      {"0x20000000000001", "C", 7, "9007199254740993"},
      {"0xFFFFFFFFFFFFFFFF", "C", 7, "18446744073709551615"},
      {"01777777777777777777777", "C", 7, "18446744073709551615"},
      {"&hFFFFFFFFFFFFFFFFz", "BASIC", 7, "18446744073709551615"},
      {"&H10000000000000000", "BASIC", 7, "18446744073709551616"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValueField(c.v, c.notation, c.fallback), c.want)
        << "'" << c.v << "' in '" << c.notation << "'";
  }
}

// "42" has no & prefix, so BASIC can't read it and the first operand, 25, is written instead. The
// partner is taken all the same, leaving "next" as the second field.
TEST(ValueFieldTest, FallbackIsTheNumberOperand) {
  Routine r;
  r.Add(FuncNum::Valu, 25, r.Text("Basic")).Field("42").Field("next");
  EXPECT_EQ(Values(r), (Strings{"25", "next"}));
}

}  // namespace
}  // namespace lorvex
