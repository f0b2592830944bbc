// Field extraction: the 0x3xx commands that cut text out of the current line
// and its neighbours and leave it in LastStr of their own entry. One function
// per command; all share the Search / Cut / Trim frame and the case rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/program.h"
#include "model/settings.h"
#include "model/text.h"

namespace lorvex {

// What every extraction command receives. ScanPos and LastEnd belong to the
// scan and carry over from line to line; they start at 0.
struct Frame {
  const Program& prog;
  const Settings& settings;           // current values (OPTS may change them)
  std::vector<std::string>& LastStr;  // one text per entry
  int64_t ScanPos = 0;
  int64_t LastEnd = 0;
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
