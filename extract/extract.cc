// The marker-to-marker captures of the current line: AFTR, BFOR, FROM, EACH,
// UPTO and ONUP, with their shared step GetBetweenStr.
#include "extract/extract.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "extract/frame.h"

namespace lorvex {
namespace {

// A negative ScanPos counts back from the end of the line: -1 is the last
// column. The normalised value is written back before anything else.
void Normalise(Frame& f, const LineText& line) {
  f.ScanPos += line.Length() + 1;
}

// Whether the nearest deciding entry before entry i lets ONUP capture. Its
// table is not the guards' one: CONC decides, FALS is passed over, and ONST
// and NOST count by being non-empty.
bool OnUpProceeds(const Frame& f, int64_t i) {
  for (int64_t j = i - 1; j >= 0; --j) {
    const std::string_view last = f.Text[static_cast<size_t>(j)];
    const FuncNum code = f.prog.Func(j);
    switch (code) {
      case FuncNum::True:
        return true;
      case FuncNum::Xist:
        return last == f.settings.XistTrueText;
      case FuncNum::Conc:
      case FuncNum::Onst:
      case FuncNum::Nost:
        return !last.empty();
      default:
        if (IsCaptureCommand(code)) return !last.empty();
        break;  // passed over
    }
  }
  return false;
}

}  // namespace

Markers::Markers(const Program& prog) {
  m_.resize(static_cast<size_t>(prog.RecCount()) * 3);
  line_test_.assign(static_cast<size_t>(prog.RecCount()), 0);
  std::vector<std::pair<std::string_view, int32_t>> texts;
  for (int64_t i = 0; i < prog.RecCount(); ++i) {
    const uint8_t marks = CommandOf(prog.Func(i)).markers;
    for (int k = 1; k <= 3; ++k) {
      if ((marks & (1 << (k - 1))) == 0) continue;
      Marker& m = m_[static_cast<size_t>(i) * 3 + static_cast<size_t>(k - 1)];
      m.exact = Pattern(prog.Text(i, k), false);
      m.folded = Pattern(prog.UpperText(i, k), true);
      m.size = static_cast<int64_t>(prog.Text(i, k).size());
      m.same_as_test = k == 2 && prog.Func(i) == FuncNum::Each &&
                       prog.Text(i, 2) == prog.Text(i, 1);
      const FuncNum f = prog.Func(i);
      if (k == 1 &&
          (f == FuncNum::Each || f == FuncNum::Line || f == FuncNum::Last)) {
        line_test_[static_cast<size_t>(i)] = 1;
        const std::string_view t = prog.Text(i, k);
        auto it = std::find_if(texts.begin(), texts.end(),
                               [&](const auto& e) { return e.first == t; });
        if (it == texts.end()) {
          texts.emplace_back(t, tests_++);
          m.test = texts.back().second;
        } else {
          m.test = it->second;
        }
      }
    }
  }
  // A text tested by one entry only is asked for as any other search.
  std::vector<int32_t> uses(static_cast<size_t>(tests_), 0);
  for (const Marker& m : m_) {
    if (m.test >= 0) ++uses[static_cast<size_t>(m.test)];
  }
  std::vector<int32_t> renumber(static_cast<size_t>(tests_), -1);
  tests_ = 0;
  for (size_t t = 0; t < uses.size(); ++t) {
    if (uses[t] > 1) renumber[t] = tests_++;
  }
  for (Marker& m : m_) {
    if (m.test >= 0) m.test = renumber[static_cast<size_t>(m.test)];
  }
}

int32_t Markers::KeepAnswers(int64_t i) {
  if (i < 0 || static_cast<size_t>(i) >= line_test_.size() ||
      line_test_[static_cast<size_t>(i)] == 0) {
    return -1;
  }
  Marker& m = m_[static_cast<size_t>(i) * 3];
  if (m.test < 0) m.test = tests_++;
  return m.test;
}

std::string_view GetBetweenStr(const Frame& f, std::string_view line,
                               int64_t start, int64_t& end, int64_t i) {
  return CutBetween(line, start, end, OpLen(f, i, 3));
}

void CmndAftr(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  if (f.ScanPos < 1) Normalise(f, line);
  const int64_t a = FindOp(f, text, f.ScanPos, i, 2);
  if (a == 0) {
    SetLast(f, i, {});
    return;
  }
  const int64_t len = line.Length();
  int64_t b = FindOp(f, text, a + 1, i, 3);
  if (b == 0) b = len;  // the last byte of the line is not taken
  SetLast(f, i, Trim(Cut(text, a, b - a)));
  if (b < len) b += OpLen(f, i, 3);
  f.ScanPos = a + OpLen(f, i, 2);
  f.LastEnd = b;
}

void CmndBfor(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  if (f.ScanPos < 0) Normalise(f, line);
  // The end: the last end marker that begins after ScanPos, else ScanPos.
  int64_t b = 0;
  if (f.ScanPos > 0) {
    b = f.ScanPos;
    for (int64_t p; (p = FindOp(f, text, b + 1, i, 2)) > 0;) b = p;
  }
  // The start: just past the last start marker from column 2 on that begins
  // before b; column 1 stands for the marker when there is none.
  int64_t c = 1;
  if (b > 1) {
    for (int64_t p; (p = FindOp(f, text, c + 1, i, 3)) > 0 && p < b;) c = p;
    c += OpLen(f, i, 3);
  }
  if (c < b) {
    SetLast(f, i, Trim(Cut(text, c, b - c)));
    f.LastEnd = b + OpLen(f, i, 2);
    f.ScanPos = c;
  } else {
    SetLast(f, i, {});
  }
}

void CmndFrom(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  const EntryMarks m(f, i);
  int64_t pos = f.ScanPos;
  if (pos < 0) pos += static_cast<int64_t>(text.size()) + 1;
  // A start marker right at ScanPos does not count.
  int64_t a = m.Find(2, text, pos + 1);
  if (a == 0) {
    f.ScanPos = pos;
    SetLast(f, i, {});
    return;
  }
  a += m.Size(2);
  // An end marker right after the start marker is not seen.
  int64_t b = m.Find(3, text, a + 1);
  f.ScanPos = a;
  SetLast(f, i, CutBetween(text, a, b, m.Size(3)));
  f.LastEnd = b;
}

bool CmndEach(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  if (f.ScanPos < 0) Normalise(f, line);
  const int64_t t = FindLineTest(f, text, i);
  if (t == 0) return false;  // the slot keeps its text
  const EntryMarks m(f, i);
  // A start marker that is the trigger's text is where the trigger is.
  int64_t s = m.m[1].same_as_test ? t : m.Find(2, text, 1);
  int64_t e;
  if (s == 0) {
    e = m.Find(3, text, 1);
    s = 1;
  } else {
    s += m.Size(2);
    e = m.Find(3, text, s);
    f.ScanPos = s;
  }
  SetLast(f, i, CutBetween(text, s, e, m.Size(3)));
  f.LastEnd = e;
  return true;
}

void CmndUpto(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  const int64_t a = f.LastEnd;
  int64_t b = FindOp(f, text, a + 1, i, 3);
  f.ScanPos = a;
  SetLast(f, i, GetBetweenStr(f, text, a, b, i));
  f.LastEnd = b;
}

void CmndOnUp(Frame& f, int64_t i, const LineText& line) {
  if (OnUpProceeds(f, i)) {
    CmndUpto(f, i, line);
  } else {
    SetLast(f, i, {});
  }
}

}  // namespace lorvex
