// The captures from neighbouring lines: NEXT, PREV and XIST. They read the
// line window only and never move ScanPos or LastEnd.
#include "extract/extract.h"
#include "extract/frame.h"

namespace lorvex {
namespace {

// The shared cut of NEXT and PREV on line x. The sign rules of the two
// commands differ only in n = 0, so each passes its own answers: whether a
// missing end marker runs to the end of the line, and whether a missing
// start marker takes columns 1 to e - 1.
void CutNeighbour(Frame& f, int64_t i, const LineText& x, bool to_end_ok,
                  bool from_one_ok) {
  int64_t s = FindOp(f, x.Text(), 1, i, 2);
  // The search for the end starts at the second column of the start marker
  // (at column 1 when the start marker is missing).
  int64_t e = FindOp(f, x.Text(), s + 1, i, 3);
  if (e == 0) {
    if (!to_end_ok) {
      SetLast(f, i, {});
      return;
    }
    e = x.Length();  // the last byte is not taken
  }
  if (s == 0) {
    if (from_one_ok && e > 1) {
      SetLast(f, i, Cut(x.Text(), 1, e - 1));  // not trimmed
    } else {
      SetLast(f, i, {});
    }
    return;
  }
  s += OpLen(f, i, 2);
  // An end inside the start marker gives a length of 0 or less: "".
  SetLast(f, i, Trim(Cut(x.Text(), s, e - s)));
}

int64_t Distance(int64_t n) { return n < 0 ? -n : n; }

}  // namespace

void CmndNext(Frame& f, int64_t i, Neighbours& win) {
  const int64_t n = f.prog.Op(i, 1);
  const LineText* x = win.Ahead(Distance(n));
  if (x == nullptr) {  // the source ended before that line
    SetLast(f, i, {});
    return;
  }
  CutNeighbour(f, i, *x, n >= 0, n > 0);
}

void CmndPrev(Frame& f, int64_t i, Neighbours& win) {
  const int64_t n = f.prog.Op(i, 1);
  const int64_t d = Distance(n);
  if (d > win.LinesBehind()) {
    SetLast(f, i, {});
    return;
  }
  const LineText* x = d == 0 ? win.Ahead(0) : &win.Behind(d);
  if (x == nullptr) {
    SetLast(f, i, {});
    return;
  }
  CutNeighbour(f, i, *x, n > 0, n >= 0);
}

bool Neighbours::AnyHolds(int64_t, const Marker& m, bool folded, int64_t from,
                          int64_t to) {
  for (int64_t k = from; k <= to; ++k) {
    if (FindMarker(m, folded, XistLine(k).Text(), 1) != 0) return true;
  }
  return false;
}

void CmndXist(Frame& f, int64_t i, Neighbours& win) {
  const int64_t first = f.prog.Op(i, 2);
  const int64_t last = f.prog.Op(i, 3);
  const int64_t behind = win.LinesBehind() > 0 ? win.LinesBehind() : 0;
  // The range is cut to the lines that exist behind the current one.
  const int64_t from = first < -behind ? -behind : first;
  const bool holds =
      from <= last && win.AnyHolds(i, f.marks.Of(i, 1),
                                   f.settings.CaseSensitive == 0, from, last);
  SetLast(f, i,
          holds ? std::string_view(f.settings.XistTrueText)
                : std::string_view(f.settings.XistFalseText));
}

}  // namespace lorvex
