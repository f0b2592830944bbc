#include "engine/window.h"

#include <algorithm>

namespace lorvex {
namespace {

// Window measures beyond any a compiled routine can have (number operands
// are 16-bit) are cut, so a routine built by other means cannot make the
// ring unbounded.
constexpr int64_t kMaxMeasure = int64_t{1} << 16;

int64_t Measure(int64_t v) { return std::clamp<int64_t>(v, 0, kMaxMeasure); }

bool StepsBack(const Program& prog) {
  for (int64_t i = 0; i < prog.RecCount(); ++i) {
    if (prog.Func(i) == FuncNum::Ldec) return true;
  }
  return false;
}

}  // namespace

LineWindow::LineWindow(const Program& prog, SourceReader& reader,
                       const Settings& settings)
    : reader_(reader),
      settings_(settings),
      max_ahead_(Measure(prog.MaxAhead)),
      max_behind_(Measure(prog.MaxBehind)) {
  // The ring is never smaller than the measures need; a larger WinTop (as
  // given) keeps its extra slots.
  const int64_t need = max_ahead_ + max_behind_ + 2;
  top_ = std::clamp<int64_t>(prog.WinTop, need, need + kMaxMeasure);
  slots_.resize(static_cast<size_t>(top_ + 1));
  line_no_.assign(static_cast<size_t>(top_ + 1), 0);
  start_.assign(static_cast<size_t>(top_ + 1), -1);
  serial_.assign(static_cast<size_t>(top_ + 1), 0);
  passed_.assign(static_cast<size_t>(top_ + 1), 0);
  // PREV and XIST see no further back than MaxBehind lines, but stepping
  // back shows every slot of the ring: then each must hold the line a read
  // of every line would have left there.
  keep_ = StepsBack(prog) ? top_ : max_behind_;
  reader_.AddBufferUser(this);
}

void LineWindow::BeforeBufferMoves() {
  for (LineText& slot : slots_) slot.Own();
  // The lines no longer lie in the buffer.
  std::fill(start_.begin(), start_.end(), -1);
}

void LineWindow::Start() {
  cur_ = -1;
  behind_ = -1;
}

// ReadLine until the text is not empty, the source is exhausted or blank
// lines are not skipped; a skipped empty line is dropped.
void LineWindow::ReadInto(int64_t slot) {
  LineText& line = slots_[slot];
  bool real;
  do {
    real = reader_.ReadLine(line);
  } while (line.Length() == 0 && !reader_.EndOfSource() &&
           settings_.IgnoreBlankLines != 0);
  line_no_[slot] = real ? ++lines_read_ : 0;
  passed_[slot] = 0;
  start_[slot] = reader_.BorrowedStart();
  serial_[slot] = ++serials_;
}

void LineWindow::NextLine() {
  cur_ = cur_ + 1 > top_ ? 0 : cur_ + 1;
  behind_ = std::min(behind_ + 1, max_behind_);
  if (ahead_ == 0) {
    ReadInto(cur_);
  } else {
    --ahead_;
    if (line_no_[cur_] > 0) --real_ahead_;
  }
  seen_line_ = std::max(seen_line_, line_no_[cur_]);
}

void LineWindow::StepBack() {
  const int64_t old = cur_ < 0 ? 0 : cur_;
  cur_ = cur_ - 1 < 0 ? top_ : cur_ - 1;
  behind_ = std::max<int64_t>(behind_ - 1, 0);
  const int64_t entering = line_no_[old] > 0 ? 1 : 0;
  // The line farthest ahead drops out when the window is full ahead, unless
  // it was read ahead and never current: that one is kept while the ring
  // has room, so no line of the source is passed over.
  const int64_t far = (old + ahead_) % (top_ + 1);
  const bool unseen = ahead_ > 0 && line_no_[far] > seen_line_;
  if (ahead_ < (unseen ? top_ : max_ahead_)) {
    ++ahead_;
    real_ahead_ += entering;
  } else {
    real_ahead_ += entering - (line_no_[far] > 0 ? 1 : 0);
  }
}

int64_t LineWindow::SkipHeldLines(std::string_view needle, bool folded) {
  return reader_.SkipLinesWithout(needle, folded, keep_,
                                  settings_.IgnoreBlankLines != 0);
}

void LineWindow::AddAhead() {
  ++ahead_;
  const int64_t slot = WindowSlot(ahead_);
  behind_ = std::min(behind_ + 1, max_behind_);
  ReadInto(slot);
  if (line_no_[slot] > 0) ++real_ahead_;
}

void LineWindow::ReadAhead(int64_t n) {
  n = std::min(n, max_ahead_);
  while (n > ahead_ && !reader_.EndOfSource()) AddAhead();
}

bool LineWindow::PassRemains() const {
  if (!EndOfSource()) return true;
  for (int64_t k = 1; k <= ahead_; ++k) {
    if (Unpassed(WindowSlot(k))) return true;
  }
  return false;
}

void LineWindow::NextPassLine() {
  // Once the source is exhausted, a line ahead that already had its pass
  // (stepped back over) gets no further one, nor does an empty text read
  // past the end; the lines read ahead behind them still get theirs.
  if (EndOfSource()) {
    while (ahead_ > 1 && !Unpassed(WindowSlot(1))) NextLine();
  }
  NextLine();
}

void LineWindow::MarkPass() {
  passed_[cur_ < 0 ? 0 : cur_] = 1;
}

}  // namespace lorvex
