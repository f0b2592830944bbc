#include "extract/extract.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace lorvex {
namespace {

// One operand as a test writes it: a text (a pool entry), a number, or
// nothing (-1).
struct Opnd {
  Opnd() = default;
  Opnd(int v) : num(v) {}  // NOLINT: numbers read naturally in tables
  Opnd(const char* t) : text(t ? t : ""), is_text(t != nullptr) {}  // NOLINT
  int32_t num = -1;
  std::string text;
  bool is_text = false;
};

LineText Text(std::string_view s) {
  LineText t;
  t.Assign(s);
  return t;
}

// A routine built by hand, its LastStr slots and the settings it runs with.
struct Rig {
  Program prog;
  Settings settings;
  std::vector<std::string_view> last;
  std::unique_ptr<Markers> marks;

  int64_t Add(FuncNum func, Opnd o1 = {}, Opnd o2 = {}, Opnd o3 = {}) {
    RecDef d;
    d.func = func;
    const Opnd* ops[3] = {&o1, &o2, &o3};
    for (int k = 0; k < 3; ++k) {
      if (ops[k]->is_text) {
        d.op[k] = static_cast<int32_t>(prog.ParamStr.size());
        prog.ParamStr.push_back(ops[k]->text);
        prog.ParamUpper.push_back(UpperCase(ops[k]->text));
      } else {
        d.op[k] = ops[k]->num;
      }
    }
    prog.RecDefs.push_back(d);
    last.emplace_back();
    return prog.RecCount() - 1;
  }
  Frame MakeFrame(int64_t scan_pos = 0, int64_t last_end = 0) {
    marks = std::make_unique<Markers>(prog);
    return Frame{prog, settings, last, *marks, scan_pos, last_end};
  }
};

// A window over a vector of lines; index cur is the current line. XistLine
// records the offsets it was asked for and gives empty texts past the end.
class FakeWindow : public Neighbours {
 public:
  FakeWindow(std::vector<std::string> lines, int64_t cur) : cur_(cur) {
    for (const std::string& s : lines) lines_.push_back(Text(s));
    behind_ = cur;
  }
  const LineText* Ahead(int64_t n) override {
    EXPECT_GE(n, 0);
    const int64_t k = cur_ + n;
    return k < Size() ? &lines_[k] : nullptr;
  }
  const LineText& Behind(int64_t n) override {
    EXPECT_GE(n, 1);
    EXPECT_LE(n, behind_);
    return lines_[cur_ - n];
  }
  int64_t LinesBehind() const override { return behind_; }
  const LineText& XistLine(int64_t k) override {
    asked.push_back(k);
    const int64_t at = cur_ + k;
    EXPECT_GE(at, 0);
    return at < Size() ? lines_[at] : empty_;
  }
  void SetLinesBehind(int64_t n) { behind_ = n; }

  std::vector<int64_t> asked;

 private:
  int64_t Size() const { return static_cast<int64_t>(lines_.size()); }
  std::vector<LineText> lines_;
  LineText empty_;
  int64_t cur_;
  int64_t behind_;
};

// Runs one current-line command the way the scan dispatches it.
void Run(Frame& f, int64_t i, const LineText& line) {
  switch (f.prog.Func(i)) {
    case FuncNum::Aftr:
      CmndAftr(f, i, line);
      break;
    case FuncNum::Bfor:
      CmndBfor(f, i, line);
      break;
    case FuncNum::From:
      CmndFrom(f, i, line);
      break;
    case FuncNum::Each:
      CmndEach(f, i, line);
      break;
    case FuncNum::Upto:
      CmndUpto(f, i, line);
      break;
    case FuncNum::Onup:
      CmndOnUp(f, i, line);
      break;
    case FuncNum::Line:
      CmndLine(f, i, line);
      break;
    case FuncNum::Last:
      CmndLast(f, i, line);
      break;
    case FuncNum::Mstr:
      CmndMstr(f, i, line);
      break;
    default:
      FAIL() << "not a current-line capture";
  }
}

// A marker with both forms, as Markers prepares it.
Marker MarkerOf(const std::string& text, const std::string& upper) {
  Marker m;
  m.exact = Pattern(text, false);
  m.folded = Pattern(upper, true);
  m.size = static_cast<int64_t>(text.size());
  return m;
}

TEST(FindMarkerTest, CaseRule) {
  const std::string hit = "hit", hit_upper = "HIT", gnoll = "GNOLL";
  const Marker h = MarkerOf(hit, hit_upper);
  const Marker g = MarkerOf(gnoll, gnoll);
  LineText line;
  line.Assign("You HIT a gnoll");
  EXPECT_EQ(FindMarker(h, true, line.Text(), 1), 5);
  EXPECT_EQ(FindMarker(h, false, line.Text(), 1), 0);
  EXPECT_EQ(FindMarker(g, true, line.Text(), 1), 11);
  line.MutableText() = "gnoll";
  EXPECT_EQ(FindMarker(g, true, line.Text(), 1), 1);
  EXPECT_EQ(line.Text(), "gnoll");
}

// A line is searched as it reads upper-cased, without a copy: the same
// columns as a search of the upper-cased copy, short lines and long ones.
TEST(FindMarkerTest, LongLinesFoldedInPlace) {
  std::mt19937 gen(3);
  const char* const needles[] = {"A", "AB", "GNOLL", "", "[", "Z Z"};
  const int64_t limit = int64_t{64} << 10;
  for (const int64_t size : {limit - 1, limit, limit + 7}) {
    std::string text(static_cast<size_t>(size), 'x');
    for (char& c : text) c = "abAB gnollGNOLL[z"[gen() % 17];
    const std::string upper = UpperCase(text);
    for (const char* needle : needles) {
      const std::string n = needle;
      const Marker m = MarkerOf("", n);
      for (const int64_t start : {int64_t{-3}, int64_t{1}, int64_t{2}, size / 2,
                                  size - 1, size, size + 1}) {
        EXPECT_EQ(FindMarker(m, true, text, start), Search(upper, start, n))
            << size << " " << needle << " " << start;
      }
    }
  }
}

TEST(GetBetweenStrTest, MovesEndByTheThreeRules) {
  struct {
    const char* line;
    int64_t start, end;
    const char* marker;
    const char* want;
    int64_t want_end;
  } cases[] = {
      {"ab cd ;x", 1, 7, ";", "ab cd", 8},  // end > start: trimmed
      {"ab;x", 0, 3, ";", "ab", 4},         // start 0 counts as column 1
      {"ab;x", 3, 3, ";;", "", 5},          // end = start: past the marker
      {"ab;x", 3, 2, ";", "", 3},           // end < start: back to start
      {"ab;x", 2, 0, ";", "", 2},           // end marker not found
      {"ab", 0, 0, "##", "", 2},
  };
  for (const auto& c : cases) {
    Rig r;
    int64_t i = r.Add(FuncNum::From, {}, "(", c.marker);
    Frame f = r.MakeFrame();
    int64_t end = c.end;
    std::string got(GetBetweenStr(f, c.line, c.start, end, i));
    EXPECT_EQ(got, c.want) << c.line << " " << c.start << ".." << c.end;
    EXPECT_EQ(end, c.want_end) << c.line << " " << c.start << ".." << c.end;
  }
}

// One current-line capture: the entry's operands, the line and the scan
// state before; the slot (which starts as "old"), ScanPos and LastEnd after.
struct CaptureCase {
  FuncNum func;
  Opnd op1, op2, op3;
  const char* line;
  int64_t scan_pos, last_end;
  int16_t case_sensitive;
  const char* want;
  int64_t want_pos, want_end;
};

void RunCases(const std::vector<CaptureCase>& cases) {
  for (const CaptureCase& c : cases) {
    Rig r;
    r.settings.CaseSensitive = c.case_sensitive;
    int64_t i = r.Add(c.func, c.op1, c.op2, c.op3);
    r.last[i] = "old";
    Frame f = r.MakeFrame(c.scan_pos, c.last_end);
    LineText line = Text(c.line);
    Run(f, i, line);
    const std::string what = std::string(MnemonicOf(c.func)->name) + " '" +
                             c.op2.text + "' '" + c.op3.text + "' on '" +
                             c.line + "' at " + std::to_string(c.scan_pos) +
                             " / " + std::to_string(c.last_end);
    EXPECT_EQ(r.last[i], c.want) << what;
    EXPECT_EQ(f.ScanPos, c.want_pos) << what;
    EXPECT_EQ(f.LastEnd, c.want_end) << what;
  }
}

constexpr FuncNum kAftr = FuncNum::Aftr;
constexpr FuncNum kBfor = FuncNum::Bfor;
constexpr FuncNum kFrom = FuncNum::From;
constexpr FuncNum kUpto = FuncNum::Upto;
constexpr FuncNum kLine = FuncNum::Line;
constexpr FuncNum kLast = FuncNum::Last;

TEST(CaptureTest, Aftr) {
  RunCases({
      // The start marker is part of the capture.
      {kAftr, {}, "[", "]", "[Mon Oct 09] hi", 1, 0, 0, "[Mon Oct 09", 2, 13},
      // A missing end marker loses the last byte of the line.
      {kAftr, {}, "HP:", "#", "HP: 100", 1, 0, 0, "HP: 10", 4, 7},
      // ScanPos 0 reads as column L + 1: nothing found, the value stays.
      {kAftr, {}, "a", "c", "abc", 0, 5, 0, "", 4, 5},
      // Negative ScanPos counts from the end; -4 on a line of 7 is 4.
      {kAftr, {}, "[", "]", "[a] [b]", -4, 0, 0, "[b", 6, 7},
      // Far more negative than the line is long: the search starts at 1.
      {kAftr, {}, "[", "]", "[a] [b]", -100, 0, 0, "[a", 2, 4},
      // Case off: the markers match either case, the text keeps its own.
      {kAftr, {}, "hp:", " MP", "HP: 100 mp", 1, 0, 0, "HP: 100", 4, 11},
      {kAftr, {}, "hp:", " MP", "HP: 100 mp", 1, 3, -1, "", 1, 3},
      // An empty start marker is found at ScanPos.
      {kAftr, {}, "", "]", "x]y", 1, 0, 0, "x", 1, 3},
      {kAftr, {}, "[", "]", "", 1, 2, 0, "", 1, 2},
  });
}

TEST(CaptureTest, Bfor) {
  RunCases({
      // The last end marker after ScanPos; start marker searched from col 2.
      {kBfor, {}, "]", "[", "[12] x]", 1, 0, 0, "12] x", 2, 8},
      {kBfor, {}, "]", "[", "[12] x]", -1, 0, 0, "12] x", 2, 8},
      // An absent start marker: the capture starts at 1 + its length.
      {kBfor, {}, "]", "<<", "ab] x]", 1, 0, 0, "] x", 3, 7},
      // No end marker after ScanPos: ScanPos itself is the end.
      {kBfor, {}, "]", "[", "x[bcd", 5, 0, 0, "bc", 3, 6},
      // ScanPos 0 (the scan start) gives an empty field.
      {kBfor, {}, "]", "[", "[12] x]", 0, 5, 0, "", 0, 5},
      // Still negative after normalising: as ScanPos 0.
      {kBfor, {}, "]", "[", "[12] x]", -100, 5, 0, "", -92, 5},
      {kBfor, {}, "", "", "ab", 1, 0, 0, "a", 1, 2},
      {kBfor, {}, "]", "[", "a]", 1, 0, 0, "", 1, 0},
  });
}

TEST(CaptureTest, From) {
  RunCases({
      // An end marker right after the start marker is skipped.
      {kFrom, {}, "(", ")", "a()c)", 0, 0, 0, ")c", 3, 6},
      // A start marker at ScanPos itself does not count.
      {kFrom, {}, "(", ")", "a(b)c", 2, 7, 0, "", 2, 7},
      // A missing end marker: empty, LastEnd is the column after S.
      {kFrom, {}, "(", ")", "a(bc", 0, 0, 0, "", 3, 3},
      {kFrom, {}, "(", ")", "k( v )", 0, 0, 0, "v", 3, 7},
      // The normalised ScanPos is kept, also when nothing is found.
      {kFrom, {}, "(", ")", "a(b)(c)", -4, 0, 0, "c", 6, 8},
      {kFrom, {}, "(", ")", "a(b)(c)", -3, 1, 0, "", 5, 1},
      {kFrom, {}, "(", ")", "a(b)", -100, 0, 0, "b", 3, 5},
      // An empty end marker takes the one byte after S, if more follow.
      {kFrom, {}, "(", "", "a(bc", 0, 0, 0, "b", 3, 4},
      {kFrom, {}, "(", "", "a(b", 0, 0, 0, "", 3, 3},
      {kFrom, {}, "ID=", ";", "id=Bob;", 0, 0, 0, "Bob", 4, 8},
  });
}

TEST(CaptureTest, Upto) {
  RunCases({
      {kUpto, {}, {}, ";", "x=1;y=2;z", 1, 3, 0, "1", 3, 5},
      {kUpto, {}, {}, ";", "x=1;y=2;z", 3, 5, 0, "y=2", 5, 9},
      // LastEnd 0 and no end marker: the end = start rule.
      {kUpto, {}, {}, "#", "x=1;y=2;z", 1, 0, 0, "", 0, 1},
      {kUpto, {}, {}, "##", "x=1", 1, 0, 0, "", 0, 2},
      {kUpto, {}, {}, ";", "ab;c", 7, 0, 0, "ab", 0, 4},
      {kUpto, {}, {}, ";", "ab;c", 1, 4, 0, "", 4, 4},
  });
}

TEST(CaptureTest, UptoTwiceWalksTheLine) {
  Rig r;
  int64_t a = r.Add(kUpto, {}, {}, ";");
  int64_t b = r.Add(kUpto, {}, {}, ";");
  Frame f = r.MakeFrame(1, 3);
  LineText line = Text("x=1;y=2;z");
  CmndUpto(f, a, line);
  CmndUpto(f, b, line);
  EXPECT_EQ(r.last[a], "1");
  EXPECT_EQ(r.last[b], "y=2");
  EXPECT_EQ(f.ScanPos, 5);
  EXPECT_EQ(f.LastEnd, 9);
}

TEST(CaptureTest, EachNeedsItsTrigger) {
  struct {
    Opnd trigger, start, end;
    const char* line;
    int64_t scan_pos;
    bool want_flag;
    const char* want;
    int64_t want_pos, want_end;
  } cases[] = {
      // Without the trigger the slot keeps its capture; ScanPos is still
      // normalised.
      {"hit", "=", ";", "miss=5;", -1, false, "old", 7, 2},
      {"hit", "=", ";", "hit=5;", 0, true, "5", 5, 7},
      {"HIT", "=", ";", "hit= 5 ;", 3, true, "5", 5, 9},
      // No start marker: from column 1 up to the end marker.
      {"id", "=", ";", "id 7;", 1, true, "id 7", 1, 6},
      // An end marker right after the start marker is found.
      {"hit", "=", ";", "hit=;", 0, true, "", 5, 6},
      {"hit", "=", ";", "hit=5", 0, true, "", 5, 5},
  };
  for (const auto& c : cases) {
    Rig r;
    int64_t i = r.Add(FuncNum::Each, c.trigger, c.start, c.end);
    r.last[i] = "old";
    Frame f = r.MakeFrame(c.scan_pos, 2);
    LineText line = Text(c.line);
    EXPECT_EQ(CmndEach(f, i, line), c.want_flag) << c.line;
    EXPECT_EQ(r.last[i], c.want) << c.line;
    EXPECT_EQ(f.ScanPos, c.want_pos) << c.line;
    EXPECT_EQ(f.LastEnd, c.want_end) << c.line;
  }
}

TEST(CaptureTest, OnUpLooksBackForItsOwnDecidingEntry) {
  struct Before {
    FuncNum func;
    const char* last;
  };
  struct {
    std::vector<Before> before;
    bool proceeds;
  } cases[] = {
      {{}, false},  // entry 0
      {{{FuncNum::From, ""}}, false},
      {{{FuncNum::True, "1"}, {FuncNum::Aftr, "x"}, {FuncNum::Aftr, ""}}, true},
      {{{FuncNum::Fals, "0"}}, false},  // passed over, nothing decides
      {{{FuncNum::Line, "x"}, {FuncNum::Fals, "0"}, {FuncNum::Mstr, ""}}, true},
      {{{FuncNum::Xist, "1"}}, true},
      {{{FuncNum::Xist, "0"}}, false},
      {{{FuncNum::Conc, "ab"}}, true},
      {{{FuncNum::Nost, "0"}}, true},  // any non-empty truth text
      {{{FuncNum::True, "1"}, {FuncNum::Find, ""}}, false},
      {{{FuncNum::Upto, "y"}, {FuncNum::Ongo, "1"}, {FuncNum::Home, ""}}, true},
  };
  for (const auto& c : cases) {
    Rig r;
    std::string what;
    for (const Before& b : c.before) {
      r.last[r.Add(b.func)] = b.last;
      what += std::string(MnemonicOf(b.func)->name) + "='" + b.last + "' ";
    }
    int64_t i = r.Add(FuncNum::Onup, {}, {}, ";");
    r.last[i] = "old";
    Frame f = r.MakeFrame(7, 0);
    LineText line = Text("ab;cd");
    CmndOnUp(f, i, line);
    EXPECT_EQ(r.last[i], c.proceeds ? "ab" : "") << what;
    EXPECT_EQ(f.ScanPos, c.proceeds ? 0 : 7) << what;
    EXPECT_EQ(f.LastEnd, c.proceeds ? 4 : 0) << what;
  }
}

TEST(CaptureTest, LineAndLast) {
  RunCases({
      {kLine, "HP", {}, {}, "  Got 10 HP  ", 3, 4, 0, "Got 10 HP", 3, 4},
      {kLine, "hp", {}, {}, "  Got 10 HP  ", 3, 4, 0, "Got 10 HP", 3, 4},
      {kLine, "hp", {}, {}, "  Got 10 HP  ", 3, 4, 1, "old", 3, 4},
      {kLine, "HP", {}, {}, "nothing here", 3, 4, 0, "old", 3, 4},
      {kLast, "zone=", "=", ";", "zone=Harbor;", 3, 4, 0, "Harbor", 3, 4},
      {kLast, "zone=", "=", ";", "other line", 3, 4, 0, "old", 3, 4},
      // An end marker right after the start marker is not seen.
      {kLast, "k=", "=", ";", "k=;x;", 3, 4, 0, ";x", 3, 4},
      {kLast, "k", "=", ";", "k;x;", 3, 4, 0, "old", 3, 4},
      {kLast, "k=", "=", ";", "k=x", 3, 4, 0, "old", 3, 4},
      {kLast, "ZONE", "=", ";", "zone= Dock ;", 3, 4, 0, "Dock", 3, 4},
  });
}

TEST(CaptureTest, MstrBySignsOfTheColumns) {
  struct {
    const char* line;
    int64_t scan_pos;
    int a, b;
    const char* want;
  } cases[] = {
      {"ABCDEFGHIJ", 4, 2, 5, "BCDE"},
      {"ABCDEFGHIJ", 4, -3, -1, "HIJ"},
      {"ABCDEFGHIJ", 4, 0, 0, "D"},
      {"ABCDEFGHIJ", 4, 0, 6, "DEF"},
      {"ABCDEFGHIJ", 4, 0, -2, "DEFGHI"},
      {"ABCDEFGHIJ", 4, 2, -1, "BCDEFGH"},
      {"ABCDEFGHIJ", 4, 2, 0, "BC"},
      {"ABCDEFGHIJ", 4, -3, 5, "HIJ"},
      {"ABCDEFGHIJ", 9, -3, 0, "HI"},
      {"ABCDEFGHIJ", -1, 0, 0, "J"},
      {" AB ", 1, 1, 3, " AB"},  // not trimmed
      // Columns outside the line are dropped; a length <= 0 gives "".
      {"ABC", 1, -20, -1, "ABC"},
      {"ABC", 1, -20, -18, ""},
      {"ABC", 0, 0, 0, ""},
      {"ABC", 0, 0, 2, "AB"},
      {"ABC", 1, 5, 2, ""},
      {"ABC", 1, 2, 9, "BC"},
      {"ABC", -9, 0, 0, ""},
  };
  for (const auto& c : cases) {
    Rig r;
    int64_t i = r.Add(FuncNum::Mstr, {}, c.a, c.b);
    r.last[i] = "old";
    Frame f = r.MakeFrame(c.scan_pos, 6);
    LineText line = Text(c.line);
    CmndMstr(f, i, line);
    EXPECT_EQ(r.last[i], c.want)
        << c.line << " at " << c.scan_pos << ": " << c.a << ", " << c.b;
    EXPECT_EQ(f.ScanPos, c.scan_pos);
    EXPECT_EQ(f.LastEnd, 6);
  }
}

TEST(NeighbourTest, NextAndPrevSignRules) {
  struct {
    FuncNum func;
    int n;
    const char* start;
    const char* end;
    const char* text;  // the line |n| places ahead (NEXT) or behind (PREV)
    const char* want;
  } cases[] = {
      {FuncNum::Next, 1, "=", ";", "a=5;", "5"},
      {FuncNum::Next, 2, "id=", ";", "ID= Bob ;", "Bob"},
      // A missing end marker: to the next-to-last byte when n >= 0.
      {FuncNum::Next, 1, "=", "#", "a=51", "5"},
      {FuncNum::Next, 0, "=", "#", "a=51", "5"},
      {FuncNum::Next, -1, "=", "#", "a=51", ""},
      // A missing start marker: columns 1 to e - 1 untrimmed when n > 0.
      {FuncNum::Next, 1, "#", ";", "ab;", "ab"},
      {FuncNum::Next, 1, "#", ";", " ab ;", " ab "},
      {FuncNum::Next, 0, "#", ";", "ab;", ""},
      {FuncNum::Next, -1, "#", ";", "ab;", ""},
      // The end is searched from the second column of the start marker.
      {FuncNum::Next, 1, "==", "=", "a==b", ""},
      {FuncNum::Next, 1, "=", "#", "ab=", ""},
      {FuncNum::Prev, 1, "=", ";", "a=5;", "5"},
      {FuncNum::Prev, 1, "=", "#", "a=51", "5"},
      {FuncNum::Prev, 0, "=", "#", "a=51", ""},
      {FuncNum::Prev, -1, "=", "#", "a=51", ""},
      {FuncNum::Prev, 1, "#", ";", "ab;", "ab"},
      {FuncNum::Prev, 0, "#", ";", "ab;", "ab"},
      {FuncNum::Prev, -1, "#", ";", "ab;", ""},
      {FuncNum::Prev, -2, "=", ";", "a=5;", "5"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines(7, "zz=zz;zz");
    const int d = c.n < 0 ? -c.n : c.n;
    lines[c.func == FuncNum::Next ? 3 + d : 3 - d] = c.text;
    FakeWindow win(lines, 3);
    Rig r;
    int64_t i = r.Add(c.func, c.n, c.start, c.end);
    r.last[i] = "old";
    Frame f = r.MakeFrame(2, 3);
    if (c.func == FuncNum::Next) {
      CmndNext(f, i, win);
    } else {
      CmndPrev(f, i, win);
    }
    EXPECT_EQ(r.last[i], c.want)
        << MnemonicOf(c.func)->name << " " << c.n << " '" << c.start << "' '"
        << c.end << "' on '" << c.text << "'";
    EXPECT_EQ(f.ScanPos, 2);
    EXPECT_EQ(f.LastEnd, 3);
  }
}

TEST(NeighbourTest, LinesOutsideTheWindowGiveEmpty) {
  struct {
    FuncNum func;
    int n;
    int64_t lines_behind;
  } cases[] = {
      {FuncNum::Prev, 2, 1},  // only one line behind
      {FuncNum::Prev, -2, 1},
      {FuncNum::Next, 2, 1},  // the source ends after one more line
      {FuncNum::Next, -3, 1},
  };
  for (const auto& c : cases) {
    FakeWindow win({"a=1;", "b=2;", "c=3;"}, 1);
    win.SetLinesBehind(c.lines_behind);
    Rig r;
    int64_t i = r.Add(c.func, c.n, "=", ";");
    r.last[i] = "old";
    Frame f = r.MakeFrame();
    if (c.func == FuncNum::Next) {
      CmndNext(f, i, win);
    } else {
      CmndPrev(f, i, win);
    }
    EXPECT_EQ(r.last[i], "") << MnemonicOf(c.func)->name << " " << c.n;
  }
}

TEST(NeighbourTest, XistRanges) {
  struct {
    std::vector<std::string> lines;
    int64_t cur, lines_behind;
    const char* text;
    int from, to;
    int16_t case_sensitive;
    bool want;
    std::vector<int64_t> asked;  // nearest-first order, stops at a hit
  } cases[] = {
      {{"he died", "a", "b"}, 1, 1, "died", -1, 1, 0, true, {-1}},
      {{"x", "a", "DIED"}, 1, 1, "died", -1, 1, 0, true, {-1, 0, 1}},
      {{"x", "a", "DIED"}, 1, 1, "died", -1, 1, 1, false, {-1, 0, 1}},
      // The first line of the source: the range becomes 0 to 1.
      {{"a", "died"}, 0, 0, "died", -1, 1, 0, true, {0, 1}},
      {{"died", "died", "died"}, 1, 1, "died", 2, 1, 0, false, {}},
      // Cut by the lines held behind.
      {{"died", "a", "b", "c"}, 3, 1, "died", -3, 0, 0, false, {-1, 0}},
      // Past the end of the source the lines are empty.
      {{"a"}, 0, 0, "died", 0, 3, 0, false, {0, 1, 2, 3}},
      {{"a"}, 0, 0, "", 0, 2, 0, true, {0}},
      {{""}, 0, 0, "", 0, 2, 0, false, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    FakeWindow win(c.lines, c.cur);
    win.SetLinesBehind(c.lines_behind);
    Rig r;
    r.settings.CaseSensitive = c.case_sensitive;
    r.settings.XistTrueText = "yes";
    r.settings.XistFalseText = "no";
    int64_t i = r.Add(FuncNum::Xist, c.text, c.from, c.to);
    r.last[i] = "old";
    Frame f = r.MakeFrame(2, 3);
    CmndXist(f, i, win);
    EXPECT_EQ(r.last[i], c.want ? "yes" : "no")
        << c.text << " " << c.from << ".." << c.to;
    EXPECT_EQ(win.asked, c.asked) << c.text << " " << c.from << ".." << c.to;
  }
}

TEST(WideColumnTest, MegabyteLine) {
  std::string text(1 << 20, 'x');
  text[99'999] = '(';
  text[999'999] = ')';
  text[1'000'009] = ';';
  LineText line = Text(text);
  Rig r;
  int64_t from = r.Add(kFrom, {}, "(", ")");
  int64_t upto = r.Add(kUpto, {}, {}, ";");
  int64_t mstr = r.Add(FuncNum::Mstr, {}, 0, 0);
  int64_t aftr = r.Add(kAftr, {}, ";", "#");
  Frame f = r.MakeFrame();
  CmndFrom(f, from, line);
  EXPECT_EQ(r.last[from].size(), 899'999u);
  EXPECT_EQ(f.ScanPos, 100'001);
  EXPECT_EQ(f.LastEnd, 1'000'001);
  CmndUpto(f, upto, line);
  EXPECT_EQ(r.last[upto], "xxxxxxxxx");
  EXPECT_EQ(f.LastEnd, 1'000'011);
  CmndMstr(f, mstr, line);
  EXPECT_EQ(r.last[mstr], "x");
  f.ScanPos = -(1 << 20) + 1'000'009;  // the ';', counted from the end
  CmndAftr(f, aftr, line);
  // The end marker is missing, so the last byte of the line is lost.
  EXPECT_EQ(r.last[aftr].size(), (1u << 20) - 1'000'010);
  EXPECT_EQ(f.ScanPos, 1'000'011);
  EXPECT_EQ(f.LastEnd, 1 << 20);
}

}  // namespace
}  // namespace lorvex
