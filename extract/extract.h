// Field extraction: the 0x3xx commands that cut text out of the current line
// and its neighbours and leave it in LastStr of their own entry. One function
// per command; all share the Search / Cut / Trim frame and the case rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

// A marker operand prepared once for every search of it: as it is, and
// upper-cased for a line read upper-cased (the case rule may change
// between two searches).
struct Marker {
  Pattern exact;
  Pattern folded;
  int64_t size = 0;
  // The line tests of EACH, LINE and LAST (Op1, sought from column 1) with
  // the same text share a number, from 0; -1 for other operands.
  int32_t test = -1;
  // EACH's start marker has the text of its trigger.
  bool same_as_test = false;
};

// The answers of line tests on the current line, so that entries testing
// for the same text ask once. A line is known by where its text lies and
// by epoch, which changes whenever a line is read.
struct LineTests {
  explicit LineTests(const uint64_t& read_count) : epoch(read_count) {}
  const uint64_t& epoch;
  struct Answer {
    const char* data = nullptr;
    size_t size = 0;
    uint64_t epoch = ~uint64_t{0};
    bool folded = false;
    int64_t at = 0;
  };
  std::vector<Answer> answers;  // by test number
};

// The marker operands of a routine (the operands the command table marks),
// prepared once. The program must outlive them.
class Markers {
 public:
  explicit Markers(const Program& prog);
  // The number of different line-test texts.
  int32_t Tests() const { return tests_; }
  // Gives the line test of entry i (Op1 of EACH, LINE or LAST) a number
  // when it has none (its text was tested by it alone), so that an answer
  // known otherwise can be kept for it; gives the number, -1 for an entry
  // without a line test.
  int32_t KeepAnswers(int64_t i);
  // Operand k (1..3) of entry i; an operand that is no marker is empty.
  const Marker& Of(int64_t i, int k) const {
    return m_[static_cast<size_t>(i) * 3 + static_cast<size_t>(k - 1)];
  }

 private:
  std::vector<Marker> m_;
  int32_t tests_ = 0;
  std::vector<uint8_t> line_test_;  // per entry: Op1 is a line test
};

// The column of the first occurrence of m in text at or after column start
// by the case rule, 0 when none; with folded, the answers of a search of the
// line upper-cased.
[[gnu::always_inline]] inline int64_t FindMarker(const Marker& m, bool folded,
                                                 std::string_view text,
                                                 int64_t start) {
  const int64_t len = static_cast<int64_t>(text.size());
  if (len == 0) return 0;
  if (start < 1) start = 1;
  if (start > len) return 0;
  const Pattern& p = folded ? m.folded : m.exact;
  const char* hit =
      p.Find(text.data() + (start - 1), static_cast<size_t>(len - start + 1));
  return hit == nullptr ? 0 : hit - text.data() + 1;
}

// What every extraction command receives. Text holds each entry's text as
// a record reads it: a command leaves there a view of the line it cut (or
// of a settings text), valid while that line is; the scan keeps the views
// alive. ScanPos and LastEnd belong to the scan and carry over from line to
// line; they start at 0.
struct Frame {
  const Program& prog;
  const Settings& settings;             // current values (OPTS may change them)
  std::vector<std::string_view>& Text;  // one text per entry
  const Markers& marks;
  int64_t ScanPos = 0;
  int64_t LastEnd = 0;
  // Searches ignore case: settings.CaseSensitive is 0. Whoever changes the
  // settings sets it anew.
  bool folded = settings.CaseSensitive == 0;
  // Where line tests keep their answers (may be null: each asks anew).
  LineTests* tests = nullptr;
};

// The line window as NEXT, PREV and XIST see it. The scan engine implements
// it; every reference returned stays valid until the window moves again.
class Neighbours {
 public:
  virtual ~Neighbours() = default;
  // The line n (>= 0) places after the current one, reading ahead as needed
  // (n = 0: the current line). nullptr when the source ends before it.
  virtual const LineText* Ahead(int64_t n) = 0;
  // The line n (>= 1) places before the current one; only for n <= Behind().
  virtual const LineText& Behind(int64_t n) = 0;
  // Lines before the current one that the window holds (LinesBehind).
  virtual int64_t LinesBehind() const = 0;
  // XIST's view of line k (any sign): for k > 0 lines are read ahead even past
  // the end of the source, where the slots hold empty texts.
  virtual const LineText& XistLine(int64_t k) = 0;
  // Whether m (by the case rule folded says) is in one of the lines from..to
  // places from the current one, as XistLine shows them; from is not before
  // the lines held behind. Lines ahead are read up to the first that holds
  // it. entry names the asking entry, for an answer kept from pass to pass.
  virtual bool AnyHolds(int64_t entry, const Marker& m, bool folded,
                        int64_t from, int64_t to);
};

// The text of line from column start up to column end, trimmed; end moves
// on past the end marker (marker bytes long), or back to start when the end
// lies before the start (a marker not found). Empty when nothing lies
// between them.
inline std::string_view CutBetween(std::string_view line, int64_t start,
                                   int64_t& end, int64_t marker) {
  if (end < start) {  // also an end marker that was not found
    end = start;
    return {};
  }
  if (end == start) {
    end += marker;
    return {};
  }
  // A start of 0 counts as column 1: Cut drops the columns before the line.
  std::string_view text = Trim(Cut(line, start, end - start));
  end += marker;
  return text;
}

// Cuts line between columns start and end (see the shared frame); moves end
// past the end marker (Op3 of entry i) or back to start.
std::string_view GetBetweenStr(const Frame& f, std::string_view line,
                               int64_t start, int64_t& end, int64_t i);

void CmndAftr(Frame& f, int64_t i, const LineText& line);
void CmndBfor(Frame& f, int64_t i, const LineText& line);
void CmndFrom(Frame& f, int64_t i, const LineText& line);
// Returns true when the trigger is in the line (the scan raises EachFlag).
bool CmndEach(Frame& f, int64_t i, const LineText& line);
void CmndUpto(Frame& f, int64_t i, const LineText& line);
void CmndOnUp(Frame& f, int64_t i, const LineText& line);
void CmndLine(Frame& f, int64_t i, const LineText& line);
void CmndLast(Frame& f, int64_t i, const LineText& line);
void CmndMstr(Frame& f, int64_t i, const LineText& line);
void CmndNext(Frame& f, int64_t i, Neighbours& win);
void CmndPrev(Frame& f, int64_t i, Neighbours& win);
void CmndXist(Frame& f, int64_t i, Neighbours& win);

}  // namespace lorvex
