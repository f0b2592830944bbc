#include "engine/fast_scan.h"

#include "engine/scan.h"
#include "model/find.h"

namespace lorvex {
namespace {

// The entries a FIND block of this scan may hold between its FIND and its
// FEND: none of them jumps, moves the line window, changes the settings or
// reads another entry's text but CONC.
bool FitsBetween(FuncNum f) {
  switch (f) {
    case FuncNum::Home:
    case FuncNum::Lend:
    case FuncNum::Lnlt:
    case FuncNum::Lnrt:
    case FuncNum::From:
    case FuncNum::Upto:
    case FuncNum::Aftr:
    case FuncNum::Bfor:
    case FuncNum::Line:
    case FuncNum::Mstr:
    case FuncNum::Xist:
    case FuncNum::Prev:
    case FuncNum::Next:
    case FuncNum::True:
    case FuncNum::Fals:
    case FuncNum::Conc:
    case FuncNum::Frst:
    case FuncNum::Apnd:
    case FuncNum::Ignr:
    case FuncNum::Date:
    case FuncNum::Lkup:
    case FuncNum::Slct:
    case FuncNum::Valu:
    case FuncNum::None:
      return true;
    default:
      return false;
  }
}

// The text of operand k of entry i and its upper-cased form; empty when
// absent or not in the pool.
std::string_view OpText(const Program& prog, int64_t i, int k, bool upper) {
  const int32_t r = prog.Op(i, k);
  const std::vector<std::string>& pool =
      upper ? prog.ParamUpper : prog.ParamStr;
  if (r < 0 || r >= static_cast<int64_t>(pool.size())) return {};
  return pool[static_cast<size_t>(r)];
}

bool UsesWindow(const Program& prog) {
  if (prog.MaxAhead != 0 || prog.MaxBehind != 0) return true;
  for (int64_t i = 0; i < prog.RecCount(); ++i) {
    const FuncNum f = prog.Func(i);
    if (f == FuncNum::Xist || f == FuncNum::Prev || f == FuncNum::Next) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool FastScan::Fits(const Program& prog) {
  const int64_t n = prog.RecCount();
  if (n < 2 || prog.Func(0) != FuncNum::Find || prog.Op(0, 2) < 1 ||
      prog.Func(n - 1) != FuncNum::Fend) {
    return false;
  }
  for (int64_t i = 1; i + 1 < n; ++i) {
    if (!FitsBetween(prog.Func(i))) return false;
  }
  return true;
}

FastScan::FastScan(const Program& prog, const Settings& settings,
                   SourceReader& reader, LineWindow& window,
                   RecordWriter& writer, Frame& frame,
                   std::vector<std::string>& last_str, Output& out,
                   size_t max_text)
    : prog_(prog),
      settings_(settings),
      reader_(reader),
      window_(window),
      writer_(writer),
      frame_(frame),
      last_str_(last_str),
      out_(out),
      max_text_(max_text),
      folded_(settings.CaseSensitive == 0),
      raw_(!UsesWindow(prog)),
      binary_(settings.ReadLineType != 0) {
  const int64_t n = prog.RecCount();
  find_ = MakeNeedle(0, 1);
  find_count_ = prog.Op(0, 2);
  fend_ = n - 1;
  conc_.resize(static_cast<size_t>(n));
  for (int64_t i = 1; i < fend_; ++i) {
    const FuncNum f = prog.Func(i);
    Step s{f, i, {}, {}, 0};
    // Only these operands are texts; the others may be numbers.
    if (f == FuncNum::From || f == FuncNum::Upto || f == FuncNum::Prev ||
        f == FuncNum::Next) {
      if (f != FuncNum::Upto) s.start = MakeNeedle(i, 2);
      s.end = MakeNeedle(i, 3);
      s.marker = s.end.size;
    } else if (f == FuncNum::Xist) {
      s.start = MakeNeedle(i, 1);
    }
    s.own = f == FuncNum::Aftr   ? CmndAftr
            : f == FuncNum::Bfor ? CmndBfor
            : f == FuncNum::Line ? CmndLine
            : f == FuncNum::Mstr ? CmndMstr
                                 : nullptr;
    switch (f) {
      case FuncNum::Frst:
      case FuncNum::Apnd:
      case FuncNum::Ignr:
      case FuncNum::Date:
      case FuncNum::Lkup:
      case FuncNum::Slct:
      case FuncNum::Valu:
      case FuncNum::None:
        continue;  // read by the formatter when a record is written
      case FuncNum::Conc: {
        std::vector<int64_t>& items = conc_[static_cast<size_t>(i)];
        items = ConcOffsets(OpText(prog, i, 1, false));
        s.single = items.size() == 1 && items[0] > 0;
        if (s.single) s.from = i - items[0];
        break;
      }
      default:
        break;
    }
    steps_.push_back(s);
  }
  for (const auto& [j, kind] : writer.Resets()) {
    const FuncNum f = prog.Func(j);
    const bool view_only = f == FuncNum::From || f == FuncNum::Upto ||
                           f == FuncNum::True || f == FuncNum::Fals ||
                           f == FuncNum::Xist || f == FuncNum::Prev ||
                           f == FuncNum::Next || f == FuncNum::Conc;
    resets_.push_back({j, kind});
    // A capture of the current line or its neighbours, TRUE, FALS and CONC
    // set their view on every pass before anything reads it (a CONC reads
    // only entries before it): a reset of the view alone would never be
    // seen.
    if (!view_only) backed_resets_.push_back({j, kind});
  }
  xist_.resize(static_cast<size_t>(n));
  view_.resize(last_str.size());
  for (size_t j = 0; j < view_.size(); ++j) view_[j] = last_str_[j];
  reader_.AddBufferUser(this);
}

FastScan::Needle FastScan::MakeNeedle(int64_t i, int k) const {
  const std::string_view text = OpText(prog_, i, k, folded_);
  return {Pattern(text, folded_), static_cast<int64_t>(text.size())};
}

void FastScan::BeforeBufferMoves() {
  line_.Own();
  // Only the views set in the running pass are read before they are set
  // again: a view left from an earlier pass may point at the old text of a
  // window slot that has taken another line since, freed or about to be.
  for (size_t j = 0; j < views_set_; ++j) {
    std::string& own = last_str_[j];
    if (view_[j].data() == own.data() && view_[j].size() == own.size()) {
      continue;
    }
    own.assign(view_[j]);
    view_[j] = own;
    dirty_ = true;
  }
}

// Column of the first occurrence of n in text at or after column start, by
// the case rule: the same answers as the general scan's search.
[[gnu::always_inline]] inline int64_t FastScan::Search(std::string_view text,
                                                       int64_t start,
                                                       const Needle& n) const {
  const int64_t len = static_cast<int64_t>(text.size());
  if (len == 0) return 0;
  if (start < 1) start = 1;
  if (start > len) return 0;
  // An empty marker is found at start; one longer than the rest is not.
  const char* hit = n.pattern.Find(text.data() + (start - 1),
                                   static_cast<size_t>(len - start + 1));
  return hit == nullptr ? 0 : hit - text.data() + 1;
}

// The same for a search that passes over whole lines mostly. Kept apart
// from Search on purpose: folded into it as a flag, the same code ran the
// window job 4% slower, and both made from one template ran every job 5%
// slower (the compiler then inlined the short searches less).
int64_t FastScan::SearchLong(std::string_view text, int64_t start,
                             const Needle& n) const {
  const int64_t len = static_cast<int64_t>(text.size());
  if (len == 0) return 0;
  if (start < 1) start = 1;
  if (start > len) return 0;
  const char* hit = n.pattern.FindLong(text.data() + (start - 1),
                                       static_cast<size_t>(len - start + 1));
  return hit == nullptr ? 0 : hit - text.data() + 1;
}

// The next line, as the line window reads it: blank lines skipped when the
// settings say so.
void FastScan::ReadRaw() {
  do {
    reader_.ReadLine(line_);
  } while (line_.Length() == 0 && !reader_.EndOfSource() &&
           settings_.IgnoreBlankLines != 0);
}

// FIND without a line window: the count of occurrences from column 1 of
// the current line and the lines after it. hit is where the reader's pass
// over lines without the text found it, when it did.
bool FastScan::FindRaw(int64_t hit) {
  const std::string_view needle = find_.pattern.Text();
  int64_t found = 0;
  // In binary mode the reader cannot pass over lines, but a line borrowed
  // from its buffer is its bytes there: one search of the bytes held tells
  // which lines before the occurrence need no search of their own.
  bool hit_found = hit >= 0;
  for (;;) {
    const std::string_view text = line_.Text();
    int64_t p = 1;
    const int64_t start = reader_.BorrowedStart();
    const int64_t end = start + static_cast<int64_t>(text.size());
    if (binary_ && start >= 0 && hit < start) {
      hit = reader_.SearchFrom(start, find_.pattern, hit_found);
    }
    if (start >= 0 && hit >= end && (binary_ || !hit_found)) {
      p = 0;  // the bytes before hit hold no occurrence
    } else if (hit_found && start >= 0 && hit >= start &&
               hit + find_.size <= end) {
      // The occurrence the reader found is the first one in its line.
      p = hit - start + 2;
      ++found;
    }
    while (p > 0 && find_count_ > found) {
      p = Search(text, p, find_);
      if (p > 0) ++p, ++found;
    }
    if (found >= find_count_ || reader_.EndOfSource()) break;
    if (!binary_) {
      hit = reader_.SkipLinesWithout(needle, folded_, 0,
                                     settings_.IgnoreBlankLines != 0);
      hit_found = hit >= 0;
    }
    ReadRaw();
  }
  return found == find_count_;
}

// FIND with the line window, as the general scan runs it.
bool FastScan::FindInWindow() {
  const std::string_view needle = find_.pattern.Text();
  int64_t found = 0;
  // Where the reader's pass over lines without the text found it: the
  // lines before that one hold no occurrence, and its first occurrence in
  // its line is known.
  int64_t hit = -1;
  for (;;) {
    const std::string_view text = window_.Current().Text();
    const int64_t start = hit >= 0 ? window_.CurrentStart() : -1;
    const int64_t end = start + static_cast<int64_t>(text.size());
    int64_t p = 1;
    if (start >= 0 && hit >= end) {
      p = 0;  // a line kept before the one that holds it
    } else if (start >= 0 && hit >= start) {
      p = hit - start + 2;
      ++found;
    }
    while (p > 0 && find_count_ > found) {
      p = SearchLong(text, p, find_);
      if (p > 0) ++p, ++found;
    }
    if (found >= find_count_ || !window_.LineRemains()) break;
    // While the occurrence found lies ahead, a pass over lines without the
    // text would pass over none.
    if (!(start >= 0 && hit >= end)) {
      hit = window_.SkipLinesWithout(needle, folded_);
    }
    window_.NextLine();
  }
  return found == find_count_;
}

void FastScan::Run() {
  const std::string_view needle = find_.pattern.Text();
  if (!raw_) window_.Start();
  for (;;) {
    if (raw_) {
      if (reader_.EndOfSource()) break;
      // Lines that cannot hold the text are passed over before the pass
      // reads its line: FIND, the first entry, would pass over them.
      bool took = false;
      const int64_t hit = reader_.SkipToLineWith(
          needle, folded_, settings_.IgnoreBlankLines != 0, line_, took);
      if (!took) ReadRaw();
      if (Halted()) return;
      find_flag_ = FindRaw(hit);
      if (Halted()) return;
      RunSteps(line_);
    } else {
      if (!window_.PassRemains()) break;
      window_.NextPassLine();
      window_.MarkPass();
      if (Halted()) return;
      find_flag_ = FindInWindow();
      if (Halted()) return;
      RunSteps(window_.Current());
    }
    views_set_ = 0;
    if (Halted()) return;
  }
}

void FastScan::RunSteps(const LineText& line) {
  // The line's text is asked for anew at each step: a read ahead may move
  // the bytes of a borrowed line into the line's own text.
  for (const Step& s : steps_) {
    const int64_t i = s.entry;
    switch (s.func) {
      case FuncNum::From:
        From(s, line.Text());
        break;
      case FuncNum::Upto:
        Upto(s, line.Text());
        break;
      case FuncNum::Home:
      case FuncNum::Lend:
      case FuncNum::Lnlt:
      case FuncNum::Lnrt:
        frame_.ScanPos = MovedScanPos(s.func, frame_.ScanPos, prog_.Op(i, 1));
        break;
      case FuncNum::Aftr:
      case FuncNum::Bfor:
      case FuncNum::Line:
      case FuncNum::Mstr:
        s.own(frame_, i, line);
        view_[i] = last_str_[i];
        break;
      case FuncNum::Xist:
        views_set_ = static_cast<size_t>(i);  // a read ahead may move them
        Xist(s);
        if (Halted()) return;  // a read ahead failed
        break;
      case FuncNum::Prev:
        Prev(s);
        break;
      case FuncNum::Next:
        views_set_ = static_cast<size_t>(i);
        Next(s);
        if (Halted()) return;
        break;
      case FuncNum::True:
        view_[i] = settings_.XistTrueText;
        break;
      case FuncNum::Fals:
        view_[i] = settings_.XistFalseText;
        break;
      case FuncNum::Conc:
        if (s.single) {
          // One earlier entry: its text as it is, without a copy.
          const std::string_view one =
              s.from >= 0 ? view_[static_cast<size_t>(s.from)]
                          : std::string_view();
          if (one.size() <= max_text_) {
            view_[i] = one;
            break;
          }
        }
        Conc(i);
        if (Halted()) return;
        break;
      default:
        break;
    }
  }
  views_set_ = view_.size();
  if (find_flag_) WriteRecord(line.Text());  // the FEND
}

inline void FastScan::From(const Step& s, std::string_view line) {
  if (frame_.ScanPos < 0) {
    frame_.ScanPos += static_cast<int64_t>(line.size()) + 1;
  }
  // A start marker right at ScanPos does not count.
  int64_t a = Search(line, frame_.ScanPos + 1, s.start);
  if (a == 0) {
    view_[s.entry] = {};
    return;
  }
  a += s.start.size;
  // An end marker right after the start marker is not seen.
  int64_t b = Search(line, a + 1, s.end);
  frame_.ScanPos = a;
  view_[s.entry] = CutBetween(line, a, b, s.marker);
  frame_.LastEnd = b;
}

inline void FastScan::Upto(const Step& s, std::string_view line) {
  const int64_t a = frame_.LastEnd;
  int64_t b = Search(line, a + 1, s.end);
  frame_.ScanPos = a;
  view_[s.entry] = CutBetween(line, a, b, s.marker);
  frame_.LastEnd = b;
}

// XIST: the true text when the text is in one of the lines of its range
// (cut to the lines the window holds behind the current one; lines further
// ahead than the window reaches read as empty and hold nothing).
void FastScan::Xist(const Step& s) {
  const int64_t first = prog_.Op(s.entry, 2);
  int64_t last = prog_.Op(s.entry, 3);
  if (last > window_.MaxAhead()) last = window_.MaxAhead();
  const int64_t held = window_.LinesBehind();
  const int64_t behind = held > 0 ? held : 0;
  const int64_t from = first < -behind ? -behind : first;
  // Passes only move on, and the lines of the ring carry consecutive
  // numbers: the line k places from the current one is number cur + k,
  // read ahead yet or not. Each line is tested once, when it first falls in
  // the range; the newest that held the text answers while it stays in it.
  XistMemo& memo = xist_[static_cast<size_t>(s.entry)];
  const int64_t cur =
      static_cast<int64_t>(window_.SlotSerial(window_.XistSlot(0)));
  const int64_t holds = static_cast<int64_t>(memo.holds);
  if (from <= last && holds != 0 && holds >= cur + from &&
      holds <= cur + last) {
    view_[s.entry] = settings_.XistTrueText;
    return;
  }
  // The lines not tested yet, in order: those ahead are read as far as the
  // first that holds the text, as a visit of the whole range would read.
  const int64_t untested = static_cast<int64_t>(memo.tested) + 1 - cur;
  for (int64_t k = std::max(from, untested); k <= last; ++k) {
    const int64_t slot = window_.XistSlot(k);
    if (slot < 0) continue;  // outside the ring: an empty line
    memo.tested = static_cast<uint64_t>(cur + k);
    if (XistHolds(memo, s, slot)) {
      memo.holds = memo.tested;
      view_[s.entry] = settings_.XistTrueText;
      return;
    }
  }
  view_[s.entry] = settings_.XistFalseText;
}

// Whether the line in slot holds XIST's text. A line borrowed from the read
// buffer is its bytes there: one search of the buffer from such a line on
// answers for it and for the lines after it up to the occurrence found.
bool FastScan::XistHolds(XistMemo& memo, const Step& s, int64_t slot) const {
  const std::string_view text = window_.SlotLine(slot).Text();
  const int64_t start = window_.SlotStart(slot);
  const int64_t m = s.start.size;
  const int64_t len = static_cast<int64_t>(text.size());
  if (start < 0 || start < memo.from || m == 0) {
    return Search(text, 1, s.start) != 0;
  }
  // The answer of the last search holds for lines from its start up to
  // the occurrence, or, when there was none, for lines ending before the
  // first place one may yet start.
  const bool stale =
      memo.found ? start > memo.at : start + len - m >= memo.at;
  if (stale) {
    memo.at = reader_.SearchFrom(start, s.start.pattern, memo.found);
    memo.from = start;
  }
  return memo.found && memo.at + m <= start + len;
}

// The cut of NEXT and PREV on line x: the sign rules of the two commands
// differ only in whether a missing end marker runs to the end of the line
// and whether a missing start marker takes columns 1 to e - 1.
void FastScan::Neighbour(const Step& s, std::string_view x, bool to_end_ok,
                         bool from_one_ok) {
  int64_t a = Search(x, 1, s.start);
  // The search for the end starts at the second column of the start marker
  // (at column 1 when the start marker is missing).
  int64_t e = Search(x, a + 1, s.end);
  if (e == 0) {
    if (!to_end_ok) {
      view_[s.entry] = {};
      return;
    }
    e = static_cast<int64_t>(x.size());  // the last byte is not taken
  }
  if (a == 0) {
    view_[s.entry] = from_one_ok && e > 1 ? Cut(x, 1, e - 1)  // not trimmed
                                          : std::string_view();
    return;
  }
  a += s.start.size;
  // An end inside the start marker gives a length of 0 or less: "".
  view_[s.entry] = Trim(Cut(x, a, e - a));
}

void FastScan::Next(const Step& s) {
  const int64_t n = prog_.Op(s.entry, 1);
  const LineText* x = window_.Ahead(n < 0 ? -n : n);
  if (x == nullptr) {  // the source ended before that line
    view_[s.entry] = {};
    return;
  }
  Neighbour(s, x->Text(), n >= 0, n > 0);
}

void FastScan::Prev(const Step& s) {
  const int64_t n = prog_.Op(s.entry, 1);
  const int64_t d = n < 0 ? -n : n;
  if (d > window_.LinesBehind()) {
    view_[s.entry] = {};
    return;
  }
  const LineText* x = d == 0 ? window_.Ahead(0) : &window_.Behind(d);
  if (x == nullptr) {
    view_[s.entry] = {};
    return;
  }
  Neighbour(s, x->Text(), n > 0, n >= 0);
}

// CONC: the texts of the entries the list names by back-offset, joined; an
// offset of 0 appends the text built so far.
void FastScan::Conc(int64_t i) {
  const std::vector<int64_t>& items = conc_[static_cast<size_t>(i)];
  if (items.size() == 1 && items[0] > 0) {
    // One earlier entry: its text as it is, without a copy.
    const int64_t from = i - items[0];
    const std::string_view one =
        from >= 0 ? view_[static_cast<size_t>(from)] : std::string_view();
    if (one.size() > max_text_) {
      too_long_ = i;
      last_str_[i].clear();
      view_[i] = {};
      return;
    }
    view_[i] = one;
    return;
  }
  std::string& text = last_str_[i];
  text.clear();
  for (const int64_t k : conc_[static_cast<size_t>(i)]) {
    const int64_t from = i - k;
    if (from < 0) continue;
    const size_t add = from == i ? text.size() : view_[from].size();
    if (text.size() + add > max_text_) {
      too_long_ = i;
      view_[i] = text;
      return;
    }
    if (from == i) {
      text.append(text);
    } else {
      text.append(view_[from]);
    }
  }
  view_[i] = text;
}

void FastScan::WriteRecord(std::string_view line) {
  const int64_t last = fend_ - 1;
  // A line without a comma, a quote mark or a line end gives fields that
  // need no quoting.
  const std::string& quote = settings_.QuoteMark;
  std::string_view clean;
  if (quote.size() == 1) {
    // A text line holds no line end: two bytes to look for.
    const bool held =
        binary_
            ? HoldsAnyOf(line.data(), line.size(), ',', quote[0], '\r', '\n')
            : FindEither(line.data(), line.size(), ',', quote[0]) != nullptr;
    if (!held) clean = line;
  }
  if (writer_.WriteViews(0, last, view_, clean)) {
    if (dirty_) {
      writer_.ResetCaptures();
      for (const ResetItem& r : resets_) view_[r.entry] = last_str_[r.entry];
      dirty_ = false;
    } else {
      for (const ResetItem& r : backed_resets_) {
        const std::string_view value =
            r.kind == Reset::Empty  ? std::string_view()
            : r.kind == Reset::True ? std::string_view(settings_.XistTrueText)
                                    : std::string_view(settings_.XistFalseText);
        last_str_[r.entry].assign(value);
        view_[r.entry] = value;
      }
    }
  } else {
    // The formatter reads the entries' texts: the views become them.
    for (int64_t j = 0; j <= last; ++j) {
      std::string& own = last_str_[j];
      if (view_[j].data() != own.data() || view_[j].size() != own.size()) {
        own.assign(view_[j]);
      }
    }
    if (!writer_.Write(0, last)) too_long_ = writer_.TooLongEntry();
    for (const ResetItem& r : resets_) view_[r.entry] = last_str_[r.entry];
    dirty_ = false;
  }
  find_flag_ = false;
}

}  // namespace lorvex
