#include "engine/window.h"

#include <algorithm>
#include <cstdint>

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
  end_.assign(static_cast<size_t>(top_ + 1), -1);
  src_no_.assign(static_cast<size_t>(top_ + 1), 0);
  serial_.assign(static_cast<size_t>(top_ + 1), 0);
  passed_.assign(static_cast<size_t>(top_ + 1), 0);
  // PREV and XIST see no further back than MaxBehind lines, but stepping
  // back shows every slot of the ring: then each must hold the line a read
  // of every line would have left there.
  keep_ = StepsBack(prog) ? top_ : max_behind_;
  memo_ok_ = !StepsBack(prog);
  xist_.resize(static_cast<size_t>(std::max<int64_t>(prog.RecCount(), 0)));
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
  if (line_user_ != nullptr && !line.Borrowed() && line.Length() > 0) {
    line_user_->BeforeOwnedLineGoes();
  }
  bool real;
  do {
    real = reader_.ReadLine(line);
  } while (line.Length() == 0 && !reader_.EndOfSource() &&
           settings_.IgnoreBlankLines != 0);
  line_no_[slot] = real ? ++lines_read_ : 0;
  src_no_[slot] = real ? reader_.LinesRead() : 0;
  passed_[slot] = 0;
  start_[slot] = reader_.BorrowedStart();
  end_[slot] = real ? reader_.Position() : INT64_MAX;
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

// Passes only move on, and the lines of the ring carry consecutive numbers:
// the line k places from the current one is number cur + k, read ahead yet
// or not. Each line is tested once, when it first falls in the range; the
// newest that held the text answers while it stays in it.
bool LineWindow::AnyHolds(int64_t entry, const Marker& m, bool folded,
                          int64_t from, int64_t to) {
  if (!memo_ok_ || entry < 0 || entry >= static_cast<int64_t>(xist_.size())) {
    return Neighbours::AnyHolds(entry, m, folded, from, to);
  }
  // Lines further ahead than the window reaches read as empty and hold
  // nothing.
  if (to > max_ahead_) to = max_ahead_;
  XistMemo& memo = xist_[static_cast<size_t>(entry)];
  if (memo.folded != folded) memo = XistMemo{0, 0, -1, 0, false, folded};
  const int64_t cur = static_cast<int64_t>(SlotSerial(XistSlot(0)));
  const int64_t holds = static_cast<int64_t>(memo.holds);
  if (from <= to && holds != 0 && holds >= cur + from && holds <= cur + to) {
    return true;
  }
  // The lines not tested yet, in order: those ahead are read as far as the
  // first that holds the text, as a visit of the whole range would read.
  const int64_t untested = static_cast<int64_t>(memo.tested) + 1 - cur;
  for (int64_t k = std::max(from, untested); k <= to; ++k) {
    const int64_t slot = XistSlot(k);
    if (slot < 0) continue;  // outside the ring: an empty line
    memo.tested = static_cast<uint64_t>(cur + k);
    if (Holds(memo, m, folded, slot)) {
      memo.holds = memo.tested;
      return true;
    }
  }
  return false;
}

// Whether the line in slot holds m. A line borrowed from the read buffer is
// its bytes there: one search of the buffer from such a line on answers for
// it and for the lines after it up to the occurrence found.
bool LineWindow::Holds(XistMemo& memo, const Marker& m, bool folded,
                       int64_t slot) const {
  const std::string_view text = slots_[slot].Text();
  const int64_t start = start_[slot];
  const Pattern& p = folded ? m.folded : m.exact;
  const int64_t size = static_cast<int64_t>(p.Text().size());
  const int64_t len = static_cast<int64_t>(text.size());
  if (start < 0 || start < memo.from || size == 0) {
    return FindMarker(m, folded, text, 1) != 0;
  }
  // The answer of the last search holds for lines from its start up to the
  // occurrence, or, when there was none, for lines ending before the first
  // place one may yet start.
  const bool stale =
      memo.found ? start > memo.at : start + len - size >= memo.at;
  if (stale) {
    memo.at = reader_.SearchFrom(start, p, memo.found);
    memo.from = start;
  }
  return memo.found && memo.at + size <= start + len;
}

void LineWindow::MarkPass() {
  passed_[cur_ < 0 ? 0 : cur_] = 1;
}

}  // namespace lorvex
