// One-FIND-block routines, the commonest shape, against the reference
// interpreter: the same bytes, the same ending, for random routines of that
// shape over random logs, settings and read sizes (the reference reads the
// whole source at once).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "engine/scan.h"
#include "tests/reference/reference.h"

namespace lorvex {
namespace {

using testing::Arg;
using testing::E;
using testing::RunWith;
using testing::StringSource;

// CONC lists: several items, the text built so far, one earlier entry,
// one entry before the routine.
const char* const kConcLists[] = {"1;2;3", "0;0;1", "1", "2", "-3", "0", "9"};

// Some words are longer than a string keeps in place, so that lines and
// captures live on the heap, where a text read after it was freed shows.
const char* const kWords[] = {
    "a", "b", "ab",   " ", "x",  "[", "]",   "hit",
    "",  "A", "hits", ",", "\"", "5", "B a", "a-word-longer-than-sixteen"};

class Maker {
 public:
  explicit Maker(uint32_t seed) : rng_(seed) {}

  int Num(int lo, int hi) {
    return lo + static_cast<int>(rng_() % static_cast<uint32_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Num(1, 100) <= percent; }
  const char* Word() { return kWords[Num(0, std::size(kWords) - 1)]; }

  // One entry that may stand between the FIND and the FEND.
  RecDef Entry(Program& p) {
    auto text = [&](const std::string& s) {
      p.ParamStr.push_back(s);
      p.ParamUpper.push_back(UpperCase(s));
      return static_cast<int32_t>(p.ParamStr.size() - 1);
    };
    RecDef r;
    switch (Num(0, 21)) {
      case 0:
        r.func = FuncNum::Home;
        break;
      case 1:
        r.func = FuncNum::Lend;
        break;
      case 2:
        r = {FuncNum::Lnlt, {Num(-3, 4), -1, -1, -1}};
        break;
      case 3:
        r = {FuncNum::Lnrt, {Num(-3, 4), -1, -1, -1}};
        break;
      case 4:
      case 5:
      case 6:
        r = {FuncNum::From, {-1, text(Word()), text(Word()), text("n")}};
        break;
      case 7:
        r = {FuncNum::Upto, {-1, -1, text(Word()), text("u")}};
        break;
      case 8:
        r = {FuncNum::Aftr, {-1, text(Word()), text(Word()), -1}};
        break;
      case 9:
        r = {FuncNum::Bfor, {-1, text(Word()), text(Word()), -1}};
        break;
      case 10:
        // Now and then the text of the routine's first entry (a FIND or
        // an EACH), which that entry's search answers for: a LINE, or an
        // EACH whose start marker is that text too.
        if (Chance(30)) {
          r = Chance(50) ? RecDef{FuncNum::Line, {0, -1, -1, -1}}
                         : RecDef{FuncNum::Each, {0, 0, text(Word()), -1}};
        } else {
          r = {FuncNum::Line, {text(Word()), -1, -1, -1}};
        }
        break;
      case 11:
        r = {FuncNum::Mstr, {-1, Num(-4, 6), Num(-4, 6), -1}};
        break;
      case 12:
        r = {FuncNum::Xist, {text(Word()), Num(-2, 1), Num(-1, 2), -1}};
        break;
      case 13:
        r = {FuncNum::Prev, {Num(-2, 2), text(Word()), text(Word())}};
        break;
      case 14:
        r = {FuncNum::Next, {Num(-2, 2), text(Word()), text(Word())}};
        break;
      case 15:
        r.func = Chance(50) ? FuncNum::True : FuncNum::Fals;
        break;
      case 16:
        r = {FuncNum::Conc, {text(kConcLists[Num(0, 6)])}};
        break;
      case 17:
        r = {FuncNum::Frst, {Num(-1, 3), -1, -1, text("f")}};
        break;
      case 18:
        r = {FuncNum::Apnd, {Num(-1, 3), -1, -1, -1}};
        break;
      case 19:
        r = {FuncNum::Date, {text("D3 M3 D2 H2:N2:S2 Y4")}};
        break;
      case 20:
        r = {FuncNum::Slct, {Num(0, 3), text("no"), text("a;b;x")}};
        break;
      default:
        r = {FuncNum::Valu, {Num(0, 9), text("C")}};
        break;
    }
    return r;
  }

  Program Routine() {
    Program p;
    p.ParamStr.push_back(Chance(80) ? Word() : "hit ");
    p.ParamUpper.push_back(UpperCase(p.ParamStr.back()));
    p.RecDefs.push_back({FuncNum::Find, {0, Num(1, 3), -1, -1}});
    for (int k = Num(0, 9); k > 0; --k) p.RecDefs.push_back(Entry(p));
    p.RecDefs.push_back({FuncNum::Fend, {-1, -1, -1, -1}});
    testing::Measure(p);
    return p;
  }

  // An EACH block routine: HOME or LEND at most, EACH first, then mostly
  // entries that cut the current line (others now and then), ended by EEND
  // or REND; now and then a second block with a trigger of its own.
  Program EachRoutine() {
    Program p;
    auto text = [&](const std::string& t) {
      p.ParamStr.push_back(t);
      p.ParamUpper.push_back(UpperCase(t));
      return static_cast<int32_t>(p.ParamStr.size() - 1);
    };
    const char* const triggers[] = {"hit", "ab", "x", "Hit "};
    auto each = [&] {
      return RecDef{
          FuncNum::Each,
          {text(triggers[Num(0, 3)]), text(Word()), text(Word()), text("e")}};
    };
    if (Chance(30))
      p.RecDefs.push_back({Chance(50) ? FuncNum::Home : FuncNum::Lend});
    p.RecDefs.push_back(each());
    for (int block = Chance(25) ? 2 : 1; block > 0; --block) {
      for (int k = Num(0, 8); k > 0; --k) {
        if (Chance(20)) {
          p.RecDefs.push_back(each());
        } else if (Chance(15)) {
          p.RecDefs.push_back(Entry(p));
        } else {
          switch (Num(0, 6)) {
            case 0:
            case 1:
              p.RecDefs.push_back(
                  {FuncNum::From, {-1, text(Word()), text(Word()), text("n")}});
              break;
            case 2:
              p.RecDefs.push_back({FuncNum::Upto, {-1, -1, text(Word()), -1}});
              break;
            case 3:
              p.RecDefs.push_back({FuncNum::Lnrt, {Num(-3, 4), -1, -1, -1}});
              break;
            case 4:
              p.RecDefs.push_back(
                  {FuncNum::Mstr, {-1, Num(-4, 6), Num(-4, 6)}});
              break;
            case 5:
              p.RecDefs.push_back(
                  {Chance(50) ? FuncNum::Onst : FuncNum::Nost, {-1, -1, -1}});
              break;
            default:
              p.RecDefs.push_back(
                  {FuncNum::Conc, {text(kConcLists[Num(0, 6)])}});
              break;
          }
        }
      }
      p.RecDefs.push_back({Chance(70) ? FuncNum::Eend : FuncNum::Rend});
      if (block > 1) p.RecDefs.push_back(each());
    }
    testing::Measure(p);
    return p;
  }

  std::string Log() {
    std::string log;
    const char* const ends[] = {"\r\n", "\n", "\r", "\n", "\r\n", ""};
    for (int line = Num(0, 30); line > 0; --line) {
      if (Chance(3)) log.append(static_cast<size_t>(Num(300, 3000)), 'x');
      for (int w = Num(0, 8); w > 0; --w) {
        log += Word();
        if (Chance(60)) log += ' ';
      }
      if (Chance(3)) log += '\0';
      log += ends[Num(0, 5)];
    }
    if (Chance(2))
      log +=
          "\x1a"
          "after";
    // Now and then a log longer than the read buffer.
    if (Chance(4)) {
      std::string big;
      while (big.size() < (size_t{300} << 10))
        big += log.empty() ? "ab\n" : log;
      log = big;
    }
    return log;
  }

  Settings Options() {
    Settings s;
    s.CaseSensitive = Chance(50) ? 1 : 0;
    s.IgnoreBlankLines = Chance(30) ? 1 : 0;
    if (Chance(25)) {
      s.ReadLineType = 1;
      const char* const terms[] = {"\n", "\r\n", "ab", ""};
      s.LineTerminator = terms[Num(0, 3)];
      const char* const whites[] = {"", "\r", " "};
      s.WhiteSpace = whites[Num(0, 2)];
    }
    const int16_t formats[] = {0, 0, 0, 0, 2, 4};
    s.OutputFormat = formats[Num(0, 5)];
    const char* const quotes[] = {"\"", "\"", "'", ""};
    s.QuoteMark = quotes[Num(0, 3)];
    s.FieldSeparator = Chance(80) ? "," : ";";
    return s;
  }

  size_t ReadSize() {
    const size_t sizes[] = {0, 1, 3, 7, 64, 4096};
    return sizes[Num(0, 5)];
  }

  // Now and then reads of changing sizes: a line is then read whole from
  // the buffer at one time and pieced together across reads at another.
  std::vector<size_t> ReadSizes() {
    if (!Chance(30)) return {};
    std::vector<size_t> sizes;
    for (int k = Num(1, 5); k > 0; --k) {
      sizes.push_back(
          static_cast<size_t>(Chance(50) ? Num(1, 9) : Num(10, 300)));
    }
    return sizes;
  }

 private:
  std::mt19937 rng_;
};

reference::Result Expected(const Program& prog, const Settings& settings,
                           const std::string& log, size_t max_text) {
  reference::Input in;
  in.prog = &prog;
  in.settings = settings;
  in.source = log;
  in.max_text = max_text;
  in.step_budget = int64_t{1} << 40;  // these routines never loop
  return reference::Run(in);
}

TEST(ShapesTest, FindBlocksAsTheReference) {
  int runs = 0;
  for (uint32_t seed = 1; seed <= 2500; ++seed) {
    Maker m(seed);
    const Program prog = m.Routine();
    const std::string log = m.Log();
    const Settings settings = m.Options();
    const size_t read = m.ReadSize();
    const std::vector<size_t> sizes = m.ReadSizes();
    const size_t max_text = m.Chance(10) ? 6 : kMaxFieldText;

    Settings s1 = settings;
    StringSource a(log, read);
    a.read_sizes = sizes;
    const testing::RunResult got = RunWith(prog, s1, a, max_text);
    const reference::Result want = Expected(prog, settings, log, max_text);
    ASSERT_EQ(got.out, want.out) << "seed " << seed;
    ASSERT_EQ(got.scan.ok, want.ok) << "seed " << seed;
    ASSERT_EQ(got.scan.message, want.message) << "seed " << seed;
    ASSERT_EQ(got.scan.status, want.status) << "seed " << seed;
    if (!got.out.empty()) ++runs;
  }
  EXPECT_GT(runs, 1000);  // the cases write records, mostly
}

// EACH blocks, which the scan may run on the lines that hold a trigger
// only: the records of the reference, with lines of every length and ends,
// blank lines kept and skipped, reads of every size.
TEST(ShapesTest, EachBlocksAsTheReference) {
  int runs = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    Maker m(seed * 31);
    const Program prog = m.EachRoutine();
    const std::string log = m.Log();
    Settings settings = m.Options();
    if (m.Chance(50)) settings.ReadLineType = 0;
    const size_t read = m.ReadSize();
    const std::vector<size_t> sizes = m.ReadSizes();

    Settings s1 = settings;
    StringSource a(log, read);
    a.read_sizes = sizes;
    const testing::RunResult got = RunWith(prog, s1, a, kMaxFieldText);
    const reference::Result want = Expected(prog, settings, log, kMaxFieldText);
    ASSERT_EQ(got.out, want.out) << "seed " << seed;
    ASSERT_EQ(got.scan.message, want.message) << "seed " << seed;
    ASSERT_EQ(got.scan.status, want.status) << "seed " << seed;
    if (!got.out.empty()) ++runs;
  }
  EXPECT_GT(runs, 1000);
}

// XIST answers for lines borrowed from the read buffer out of one search of
// the buffer. Its text at every place of a short log (inside a line, across
// a line end, at the end of the bytes a read brought), read a few bytes at a
// time, in either case: the records of the reference.
TEST(ShapesTest, XistTextAtEveryPlace) {
  const Program prog = testing::Build({{FuncNum::Find, {"x", 1}},
                                       {FuncNum::Xist, {"sl", -2, 2, "X"}},
                                       {FuncNum::Line, {"", -1, -1, "L"}},
                                       {FuncNum::Fend}});
  const std::string base =
      "x1\r\nyy\r\nx\r\nzzzz\nx\r\nw\r\n\r\nvvvvvvvv\nuu\nx\r\ntt\r\nx";
  for (const char* text : {"sl", "SL", "s"}) {
    for (size_t at = 0; at < base.size(); ++at) {
      std::string log = base;
      log.replace(at, std::min(std::strlen(text), log.size() - at), text);
      for (const int16_t exact : {0, 1}) {
        Settings s;
        s.CaseSensitive = exact;
        const std::string want = Expected(prog, s, log, kMaxFieldText).out;
        for (const size_t read : {1, 2, 3, 7}) {
          Settings s1 = s;
          StringSource a(log, read);
          ASSERT_EQ(RunWith(prog, s1, a, kMaxFieldText).out, want)
              << text << " at " << at << " read " << read;
        }
      }
    }
  }
}

// A failing read ends the scan at once, with the read error's message: its
// records are the first of those the bytes read so far give.
TEST(ShapesTest, ReadFailureEndsAsTheBytesReadSoFar) {
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Maker m(seed * 7919);
    const Program prog = m.Routine();
    const std::string log = m.Log();
    const Settings settings = m.Options();
    const int64_t fail_at = m.Num(0, static_cast<int>(log.size()));
    Settings s1 = settings;
    StringSource a(log, 5);
    a.fail_at = fail_at;
    const testing::RunResult got = RunWith(prog, s1, a, kMaxFieldText);
    const reference::Result want =
        Expected(prog, settings, log.substr(0, static_cast<size_t>(fail_at)),
                 kMaxFieldText);
    if (got.scan.ok && want.ok) {
      // The source ended (a Ctrl-Z) before the failing read.
      ASSERT_EQ(got.out, want.out) << "seed " << seed;
      continue;
    }
    ASSERT_EQ(want.out.substr(0, got.out.size()), got.out) << "seed " << seed;
    ASSERT_EQ(got.scan.message, want.ok
                                    ? "ERROR! Reading Source File: 'in.log'\n" +
                                          std::string(std::strerror(EIO)) + "\n"
                                    : want.message)
        << "seed " << seed;
  }
}

}  // namespace
}  // namespace lorvex

namespace lorvex {
namespace {

// Captures of the lines behind are held while a later NEXT reads ahead and
// the reader refills its buffer: the text a capture of an earlier pass
// pointed at may have been freed by then. Lines longer than a string keeps
// in place, blank lines kept, pieces of a few bytes: the records of the
// reference, and nothing stale read (which a sanitizer build shows).
TEST(ShapesTest, HeldCapturesWhileTheBufferMoves) {
  const Program a = testing::Build({{FuncNum::Find, {" ", 1}},
                                    {FuncNum::Next, {1}},
                                    {FuncNum::Prev, {3}},
                                    {FuncNum::Fend}});
  const Program b = testing::Build({{FuncNum::Find, {" ", 1}},
                                    {FuncNum::Prev, {3}},
                                    {FuncNum::Next, {2}},
                                    {FuncNum::Next, {3}},
                                    {FuncNum::Fend}});
  std::mt19937 rng(7);
  const char* const lines[] = {"xxxxxxxxxxxxxxxx",
                               "",
                               " ",
                               "xxxxxxx xxx xxxxxxxxxxxxxxxxxxx",
                               "\r",
                               "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy z"};
  for (int round = 0; round < 400; ++round) {
    std::string log;
    for (int k = static_cast<int>(rng() % 30); k > 0; --k) {
      log += lines[rng() % std::size(lines)];
      log += '\n';
    }
    for (const Program* prog : {&a, &b}) {
      for (const int16_t blanks : {0, 1}) {
        Settings s;
        s.IgnoreBlankLines = blanks;
        const std::string want = Expected(*prog, s, log, kMaxFieldText).out;
        Settings s1 = s;
        StringSource x(log, 7);
        if (round % 2 == 1) x.read_sizes = {7, 100, 3, 40};
        ASSERT_EQ(RunWith(*prog, s1, x, kMaxFieldText).out, want)
            << "round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace lorvex
