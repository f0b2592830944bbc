// The line window LineBuf: a ring of WinTop + 1 line slots holding the
// current line, up to MaxBehind lines before it and up to MaxAhead lines read
// ahead of it. Slots and their strings are reused from line to line.
// Internal to engine/.
#pragma once

#include <cstdint>
#include <vector>

#include "base/text.h"
#include "extract/extract.h"
#include "model/program.h"
#include "model/settings.h"
#include "source/reader.h"

namespace lorvex {

class LineWindow final : public Neighbours, public BufferUser {
 public:
  // The measures come from prog (negative ones count as 0); reader and
  // settings must outlive the window.
  LineWindow(const Program& prog, SourceReader& reader,
             const Settings& settings);

  // Before the first NextLine: CurLine and LinesBehind are -1.
  void Start();
  // The next line becomes current: one read ahead, or read from the source
  // (blank lines skipped when IgnoreBlankLines is on).
  void NextLine();
  // The line before the current one becomes current; the one that was
  // current counts as ahead again (up to MaxAhead, or up to WinTop while
  // the line farthest ahead was read ahead and never current).
  void StepBack();
  // The slot of the line k places after the current one (k < 0: before it).
  int64_t WindowSlot(int64_t k) const;
  // Before a NextLine that a search for needle makes: passes over source
  // lines that cannot hold it, keeping those the ring must show behind the
  // next line that may (every slot's, when the routine steps back). Only
  // when no line is held ahead.
  // Returns the source offset where the reader found needle, or -1.
  int64_t SkipLinesWithout(std::string_view needle, bool folded) {
    return ahead_ != 0 ? -1 : SkipHeldLines(needle, folded);
  }
  // Where the current line starts in the source when it was borrowed from
  // the read buffer in text mode, else -1.
  int64_t CurrentStart() const { return start_[cur_ < 0 ? 0 : cur_]; }
  // The source offset just past the current line's end (its CR when a LF
  // follows); the largest offset for the empty text read past the end.
  int64_t CurrentEnd() const { return end_[cur_ < 0 ? 0 : cur_]; }
  // The source line number of the current line (as the reader counts the
  // lines it gave), or 0 for the empty text read past the end.
  int64_t CurrentSourceLine() const { return src_no_[cur_ < 0 ? 0 : cur_]; }
  // Reads lines ahead until the line n places ahead is in the ring or the
  // source is exhausted.
  void ReadAhead(int64_t n);

  const LineText& Current() const { return slots_[cur_ < 0 ? 0 : cur_]; }
  bool EndOfSource() const { return reader_.EndOfSource(); }
  // Whether another pass has a line: the source goes on, or a line ahead of
  // the current one is a source line that started no pass yet.
  bool PassRemains() const;
  // NextLine for the start of a pass: at the end of the source it first
  // steps over the lines ahead that already started a pass.
  void NextPassLine();
  // Notes that the current line starts a pass.
  void MarkPass();
  // Whether a source line is still to come: the source goes on, or a line
  // of it lies ahead of the current one.
  bool LineRemains() const { return !EndOfSource() || real_ahead_ > 0; }

  int64_t CurLine() const { return cur_; }
  int64_t LinesAhead() const { return ahead_; }
  int64_t WinTop() const { return top_; }

  // Neighbours, as NEXT, PREV and XIST see the window.
  const LineText* Ahead(int64_t n) override;
  const LineText& Behind(int64_t n) override;
  int64_t LinesBehind() const override { return behind_; }
  const LineText& XistLine(int64_t k) override;
  // The slot XistLine(k) reads, with the same reads ahead, or -1 when that
  // line lies outside the ring (it reads as empty).
  int64_t XistSlot(int64_t k);
  int64_t MaxAhead() const { return max_ahead_; }
  const LineText& SlotLine(int64_t slot) const { return slots_[slot]; }
  // A number that names the text a slot holds: it changes whenever the
  // slot takes another line (0 for a slot never filled). Lines enter the
  // ring in order, so its lines, from the farthest behind to the farthest
  // ahead, have consecutive numbers.
  uint64_t SlotSerial(int64_t slot) const { return serial_[slot]; }
  // Where the slot's line starts in the source, as CurrentStart.
  int64_t SlotStart(int64_t slot) const { return start_[slot]; }

  bool AnyHolds(int64_t entry, const Marker& m, bool folded, int64_t from,
                int64_t to) override;

  // The reader is about to move its buffer: borrowed lines become owned.
  void BeforeBufferMoves() override;
  // Told before a slot that holds its own text reads another line over it.
  void SetLineUser(BufferUser* user) { line_user_ = user; }

 private:
  int64_t SkipHeldLines(std::string_view needle, bool folded);
  void ReadInto(int64_t slot);
  void AddAhead();
  // A source line that started no pass yet lies in the slot.
  bool Unpassed(int64_t slot) const {
    return line_no_[slot] > 0 && passed_[slot] == 0;
  }

  SourceReader& reader_;
  const Settings& settings_;
  int64_t max_ahead_;
  int64_t max_behind_;
  int64_t top_;
  int64_t keep_;  // lines a pass over lines in the buffer keeps before a hit
  BufferUser* line_user_ = nullptr;
  // Per XIST entry: the lines it tested, by the slots' serial numbers (the
  // lines of the ring have consecutive numbers), and the last search of the
  // read buffer for its text, which answers for every line borrowed from
  // the buffer between its start and its answer. Kept only while passes
  // move on: a routine that steps back tests every line each time.
  struct XistMemo {
    uint64_t tested = 0;  // the newest line tested (0: none)
    uint64_t holds = 0;   // the newest of them that holds the text (0: none)
    int64_t from = -1;    // where the buffer search started (a source offset)
    int64_t at = 0;       // the occurrence found, or where one may yet start
    bool found = false;   // whether at is an occurrence
    bool folded = false;  // the case rule of what it knows
  };
  bool Holds(XistMemo& memo, const Marker& m, bool folded, int64_t slot) const;
  bool memo_ok_ = false;
  std::vector<XistMemo> xist_;
  std::vector<LineText> slots_;
  // Per slot: the number of the source line it holds (1, 2, ...), or 0 for
  // an empty text read past the end of the source (or never filled).
  std::vector<int64_t> line_no_;
  std::vector<int64_t> start_;    // per slot: see CurrentStart
  std::vector<int64_t> end_;      // per slot: see CurrentEnd
  std::vector<int64_t> src_no_;   // per slot: see CurrentSourceLine
  std::vector<uint64_t> serial_;  // per slot: see SlotSerial
  uint64_t serials_ = 0;
  int64_t lines_read_ = 0;
  // Per slot: 1 when its line started a pass.
  std::vector<uint8_t> passed_;
  int64_t seen_line_ = 0;   // the highest line number that was current
  int64_t cur_ = -1;        // CurLine
  int64_t behind_ = -1;     // LinesBehind
  int64_t ahead_ = 0;       // LinesAhead
  int64_t real_ahead_ = 0;  // slots ahead that hold a source line
  LineText empty_;
};

// The window's lookups, inline: NEXT, PREV and XIST ask for them on every
// pass.
inline int64_t LineWindow::WindowSlot(int64_t k) const {
  const int64_t size = top_ + 1;
  int64_t s = cur_ + k;
  // The usual distances are within one turn of the ring: no division.
  if (s >= 0 && s < size) return s;
  if (s >= size && s < 2 * size) return s - size;
  if (s < 0 && s >= -size) return s + size;
  s %= size;
  return s < 0 ? s + size : s;
}

inline const LineText* LineWindow::Ahead(int64_t n) {
  if (n == 0) return &Current();
  if (n < 0 || n > max_ahead_) return nullptr;
  if (n > ahead_) ReadAhead(n);
  if (n > ahead_) return nullptr;
  const int64_t slot = WindowSlot(n);
  return line_no_[slot] > 0 ? &slots_[slot] : nullptr;
}

inline const LineText& LineWindow::Behind(int64_t n) {
  if (n < 1 || n > behind_) return empty_;
  return slots_[WindowSlot(-n)];
}

inline const LineText& LineWindow::XistLine(int64_t k) {
  if (k == 0) return Current();
  if (k < 0) return Behind(-k);
  if (k > max_ahead_) return empty_;
  while (ahead_ < k) AddAhead();  // past the end the slots get empty texts
  return slots_[WindowSlot(k)];
}

inline int64_t LineWindow::XistSlot(int64_t k) {
  if (k == 0) return cur_ < 0 ? 0 : cur_;
  if (k < 0) return -k > behind_ ? -1 : WindowSlot(k);
  if (k > max_ahead_) return -1;
  while (ahead_ < k) AddAhead();
  return WindowSlot(k);
}

}  // namespace lorvex
