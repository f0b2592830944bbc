// The whole-line, sticky and positional captures: LINE, LAST and MSTR. None
// of them moves ScanPos or LastEnd.
#include "extract/extract.h"
#include "extract/frame.h"

namespace lorvex {

void CmndLine(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  if (FindLineTest(f, text, i) != 0) SetLast(f, i, Trim(text));
}

void CmndLast(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  if (FindLineTest(f, text, i) == 0) return;
  const int64_t s = FindOp(f, text, 1, i, 2);
  if (s == 0) return;
  const int64_t after = s + OpLen(f, i, 2);  // first column after the marker
  // An end marker right after the start marker is not seen.
  const int64_t e = FindOp(f, text, after + 1, i, 3);
  if (e == 0) return;
  SetLast(f, i, Trim(Cut(text, after, e - after)));
}

void CmndMstr(Frame& f, int64_t i, const LineText& line) {
  const std::string_view text = line.Text();
  const int64_t len = line.Length();
  const int64_t a = f.prog.Op(i, 2);
  const int64_t b = f.prog.Op(i, 3);
  const int64_t p = f.ScanPos < 0 ? f.ScanPos + len + 1 : f.ScanPos;
  // Start column and length by the signs of the two columns: 0 stands for
  // the scan column, a negative column counts back from the end. Columns
  // outside the line are dropped by Cut, a length of 0 or less gives "".
  int64_t start;
  int64_t count;
  if (a < 0) {
    start = len + a + 1;
    count = b == 0 ? p - len - a : b - a + 1;  // b > 0 runs to the end
  } else if (a == 0) {
    start = p;
    count = b < 0 ? b - p + len + 2 : b == 0 ? 1 : b - p + 1;
  } else {
    start = a;
    count = b < 0 ? b - a + len : b == 0 ? p - a : b - a + 1;
  }
  SetLast(f, i, Cut(text, start, count));
}

}  // namespace lorvex
