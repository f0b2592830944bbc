/*
 * Checks how the line window moves over a source: slot numbering, stepping back, reading ahead,
 * the end of the source and the skipping of blank lines. Each test builds a Fixture from a short
 * text and two measures, drives the window directly and compares slots, counts and texts. A test
 * calls NextLine before it looks at the current line, because Start leaves the window in front of
 * the source.
 */
#include "engine/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_testing.h"

namespace lorvex {
namespace {

using testing::StringSource;

// A window over an in-memory source with the given measures.
struct Fixture {
  Fixture(std::string data, int64_t ahead, int64_t behind, Settings s = {},
          size_t max_read = 0)
      : settings(s),
        src(std::move(data), max_read),
        reader(src, settings, nullptr, nullptr) {
    // The measures must be in prog before the window is built, as its constructor takes them from
    // there. WinTop is the highest slot number, so 1 ahead and 3 behind give WinTop 6 and seven
    // slots.
    prog.MaxAhead = ahead;
    prog.MaxBehind = behind;
    prog.WinTop = ahead + behind + 2;
    window = std::make_unique<LineWindow>(prog, reader, settings);
    window->Start();
  }
  std::string Cur() const { return std::string(window->Current().Text()); }

  // Declaration order matters: the reader is built on settings and src, and the window, which
  // keeps references to reader and settings, is destroyed first.
  Settings settings;
  Program prog;
  StringSource src;
  SourceReader reader;
  std::unique_ptr<LineWindow> window;
};

TEST(LineWindowTest, RingHasWinTopPlusOneSlots) {
  struct {
    int64_t ahead, behind;
    std::vector<int64_t> slots;  // CurLine after each NextLine
  } cases[] = {
      {0, 0, {0, 1, 2, 0, 1}},
      {1, 3, {0, 1, 2, 3, 4, 5, 6, 0}},
      {2, 0, {0, 1, 2, 3, 4, 0}},
  };
  for (const auto& c : cases) {
    Fixture f("1\n2\n3\n4\n5\n6\n7\n8\n9\n", c.ahead, c.behind);
    EXPECT_EQ(f.window->WinTop(), c.ahead + c.behind + 2);
    EXPECT_EQ(f.window->CurLine(), -1);
    EXPECT_EQ(f.window->LinesBehind(), -1);
    std::vector<int64_t> got;
    for (size_t k = 0; k < c.slots.size(); ++k) {
      f.window->NextLine();
      got.push_back(f.window->CurLine());
      EXPECT_EQ(f.Cur(), std::to_string(k + 1));
      // The count starts at 0 on the first line and stops at MaxBehind: with 3 behind it runs 0,
      // 1, 2, 3, 3.
      EXPECT_EQ(f.window->LinesBehind(),
                std::min<int64_t>(static_cast<int64_t>(k), c.behind));
    }
    EXPECT_EQ(got, c.slots) << c.ahead << " ahead, " << c.behind << " behind";
  }
}

TEST(LineWindowTest, WindowSlotWraps) {
  Fixture f("a\nb\n", 1, 1);  // slots 0..4
  f.window->NextLine();
  EXPECT_EQ(f.window->WindowSlot(0), 0);
  // With five slots and slot 0 current, -1 wraps to -1 + 5 = 4, and 5 is a full turn back to 0.
  EXPECT_EQ(f.window->WindowSlot(-1), 4);
  EXPECT_EQ(f.window->WindowSlot(1), 1);
  EXPECT_EQ(f.window->WindowSlot(5), 0);
}

TEST(LineWindowTest, StepBackWraps) {
  Fixture f("a\nb\nc\n", 0, 1);  // slots 0..3
  f.window->NextLine();
  f.window->StepBack();
  EXPECT_EQ(f.window->CurLine(), 3);
  EXPECT_EQ(f.window->LinesBehind(), 0);
  EXPECT_EQ(f.Cur(), "");  // nothing was read into it
  f.window->NextLine();
  f.window->NextLine();
  EXPECT_EQ(f.window->CurLine(), 1);
  f.window->StepBack();
  EXPECT_EQ(f.window->CurLine(), 0);
}

TEST(LineWindowTest, StepBackWithoutLinesAheadLosesTheCurrentLine) {
  // With nothing looked at ahead, the line stepped back from is read over.
  Fixture f("a\nb\nc\nd\n", 0, 1);
  f.window->NextLine();
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "b");
  f.window->StepBack();
  EXPECT_EQ(f.Cur(), "a");
  EXPECT_EQ(f.window->LinesAhead(), 0);
  // A MaxAhead of 0 keeps b from counting as ahead, so c is read into b's slot.
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "c");
}

TEST(LineWindowTest, StepBackWithOneAheadReturnsToTheLine) {
  Fixture f("a\nb\nc\nd\n", 1, 1);
  f.window->NextLine();
  f.window->NextLine();  // LINC
  EXPECT_EQ(f.Cur(), "b");
  f.window->StepBack();  // LDEC
  EXPECT_EQ(f.Cur(), "a");
  EXPECT_EQ(f.window->LinesAhead(), 1);
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "b");
  EXPECT_EQ(f.window->LinesAhead(), 0);
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "c");
  // Two steps back: LinesAhead stays at its bound of 1, so the farther line
  // drops out and is read over.
  f.window->StepBack();
  // This reaches a although MaxBehind is 1: the ring has five slots and only three lines were
  // read, so nothing has overwritten it.
  f.window->StepBack();
  EXPECT_EQ(f.Cur(), "a");
  EXPECT_EQ(f.window->LinesAhead(), 1);
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "b");
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "d");
}

TEST(LineWindowTest, ReadAheadFillsSlotsAndNextLineReadsNothing) {
  Fixture f("1\n2\n3\n4\n", 2, 0, Settings{}, 2);  // one line per read
  f.window->NextLine();
  const int reads_before = f.src.reads;
  f.window->ReadAhead(2);
  EXPECT_EQ(f.window->LinesAhead(), 2);
  EXPECT_EQ(f.src.reads, reads_before + 2);
  EXPECT_EQ(f.window->LinesBehind(), 0);  // raised within its bound of 0
  const LineText* two = f.window->Ahead(2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->Text(), "3");
  const int reads_after = f.src.reads;
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "2");
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "3");
  EXPECT_EQ(f.window->LinesAhead(), 0);
  EXPECT_EQ(f.src.reads, reads_after);
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "4");
}

TEST(LineWindowTest, ReadAheadRaisesLinesBehind) {
  Fixture f("1\n2\n3\n4\n", 2, 3);
  f.window->NextLine();
  f.window->ReadAhead(2);
  // Reading two lines ahead takes the count from 0 to 2 although no line precedes the first, so
  // Behind(1) wraps to the top slot.
  EXPECT_EQ(f.window->LinesBehind(), 2);
  EXPECT_EQ(f.window->Behind(1).Text(), "");  // slots never filled
}

TEST(LineWindowTest, AheadStopsAtTheEndOfTheSource) {
  Fixture f("1\n2\n", 3, 0);
  f.window->NextLine();
  EXPECT_EQ(f.window->Ahead(1)->Text(), "2");
  EXPECT_EQ(f.window->Ahead(2)->Text(), "");  // the empty line at the end
  // nullptr marks the end of the source; the empty line before it counts as a source line and gets
  // a real pointer.
  EXPECT_EQ(f.window->Ahead(3), nullptr);
  EXPECT_EQ(f.window->LinesAhead(), 2);
  EXPECT_TRUE(f.window->EndOfSource());
}

TEST(LineWindowTest, XistReadsPastTheEnd) {
  Fixture f("1\n", 3, 0);
  f.window->NextLine();
  EXPECT_EQ(f.window->XistLine(3).Text(), "");
  // XistLine fills slots as far as it is asked to, so two of these three hold no source line and
  // call for no pass later.
  EXPECT_EQ(f.window->LinesAhead(), 3);
  EXPECT_TRUE(f.window->EndOfSource());
  // Of the slots ahead only the empty line at the end counts as a line.
  EXPECT_TRUE(f.window->PassRemains());
  f.window->NextLine();
  f.window->MarkPass();
  EXPECT_FALSE(f.window->PassRemains());
}

TEST(LineWindowTest, LinesAheadAtTheEndStillGetPasses) {
  Fixture f("1\n2\n3", 2, 0);
  std::vector<std::string> passes;
  // After the pass over 2 the source is exhausted while 3 and the final empty line still wait in
  // the ring; a test of EndOfSource alone would lose both. The limit of 10 turns an endless loop
  // into a failed comparison.
  while (f.window->PassRemains() && passes.size() < 10) {
    f.window->NextLine();
    f.window->MarkPass();
    passes.push_back(f.Cur());
    f.window->ReadAhead(2);
  }
  EXPECT_EQ(passes, (std::vector<std::string>{"1", "2", "3", ""}));
}

TEST(LineWindowTest, BlankLines) {
  // In mode 0 a final empty line follows even an unterminated last line and is kept when blanks
  // are skipped; in mode 1 nothing follows b. An ignore value of 1 skips as -1 does.
  struct {
    int16_t ignore;
    int16_t mode;
    std::string data;
    std::vector<std::string> want;
  } cases[] = {
      {-1, 0, "a\r\n\r\n\r\nb\r\n", {"a", "b", ""}},
      {0, 0, "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b", ""}},
      {1, 0, "a\r\n\r\n", {"a", ""}},
      // A line of blanks is a line; one the white-space removal empties is
      // skipped.
      {-1, 0, "a\r\n \r\nb", {"a", " ", "b", ""}},
      {-1, 1, "a\r\n\r\r\nb", {"a", "b"}},
      {0, 1, "a\r\n\r\r\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    Settings s;
    s.IgnoreBlankLines = c.ignore;
    s.ReadLineType = c.mode;
    Fixture f(c.data, 0, 0, s);
    std::vector<std::string> got;
    while (!f.window->EndOfSource() && got.size() < 10) {
      f.window->NextLine();
      got.push_back(f.Cur());
    }
    EXPECT_EQ(got, c.want) << "ignore " << c.ignore << ", mode " << c.mode;
  }
}

TEST(LineWindowTest, BlankLineSettingIsReadForEveryLine) {
  Fixture f("a\n\nb\n\nc\n", 0, 0);
  f.window->NextLine();
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "b");
  // The window refers to these settings, so the change reaches it without a rebuild. The blank
  // after a is already passed over; the one after b is now delivered.
  f.settings.IgnoreBlankLines = 0;
  f.window->NextLine();
  EXPECT_EQ(f.Cur(), "");
}

}  // namespace
}  // namespace lorvex
