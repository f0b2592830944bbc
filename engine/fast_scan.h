// The scan of the commonest routine shape, one FIND block: a FIND first, a
// FEND last, and between them only captures of the current line and its
// neighbours, moves of the scan column, CONC and formatting entries. It
// gives the passes, records and messages of the general scan, with less
// work per line: captures are views of the line until a record is written,
// records of plain captures go out straight from the views, and without a
// line window the FIND lands on its line in the read buffer.
// Internal to engine/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader.h"
#include "engine/record.h"
#include "engine/window.h"
#include "extract/extract.h"
#include "model/find.h"
#include "model/program.h"
#include "model/settings.h"
#include "model/text.h"

namespace lorvex {

class FastScan final : public BufferUser {
 public:
  // Whether prog has the shape this scan runs. Settings count as they are
  // at the start: no entry of such a routine changes them.
  static bool Fits(const Program& prog);

  // Everything passed must outlive the scan; frame and last_str are the
  // general scan's, so both scans keep the same state.
  FastScan(const Program& prog, const Settings& settings, SourceReader& reader,
           LineWindow& window, RecordWriter& writer, Frame& frame,
           std::vector<std::string>& last_str, Output& out, size_t max_text);

  // Runs every pass. Afterwards TooLongEntry() names the entry whose text
  // grew past max_text, or is -1.
  void Run();
  int64_t TooLongEntry() const { return too_long_; }

  // The reader is about to move its buffer: views become texts of their own.
  void BeforeBufferMoves() override;

 private:
  // A marker as the case rule searches it.
  struct Needle {
    Pattern pattern;
    int64_t size = 0;
  };
  Needle MakeNeedle(int64_t i, int k) const;
  struct XistMemo;
  struct Step {
    FuncNum func;
    int64_t entry;
    Needle start;        // Op2 of FROM, PREV and NEXT; Op1 of XIST
    Needle end;          // Op3 of FROM, UPTO, PREV and NEXT
    int64_t marker = 0;  // length of Op3
    // AFTR, BFOR, LINE and MSTR: the general scan's step, which leaves the
    // capture in the entry's text.
    void (*own)(Frame&, int64_t, const LineText&) = nullptr;
    // CONC of one earlier entry: that entry (below 0 when it lies before
    // the routine).
    bool single = false;
    int64_t from = -1;
  };

  bool Halted() const {
    return too_long_ >= 0 || reader_.Failed() || out_.Failed();
  }
  int64_t Search(std::string_view text, int64_t start, const Needle& n) const;
  int64_t SearchLong(std::string_view text, int64_t start,
                     const Needle& n) const;
  void ReadRaw();
  bool FindRaw(int64_t hit);
  bool FindInWindow();
  void RunSteps(const LineText& line);
  [[gnu::always_inline]] void From(const Step& s, std::string_view line);
  [[gnu::always_inline]] void Upto(const Step& s, std::string_view line);
  void Xist(const Step& s);
  bool XistHolds(XistMemo& memo, const Step& s, int64_t slot) const;
  void Neighbour(const Step& s, std::string_view x, bool to_end_ok,
                 bool from_one_ok);
  void Next(const Step& s);
  void Prev(const Step& s);
  void Conc(int64_t i);
  void WriteRecord(std::string_view line);

  const Program& prog_;
  const Settings& settings_;
  SourceReader& reader_;
  LineWindow& window_;
  RecordWriter& writer_;
  Frame& frame_;
  std::vector<std::string>& last_str_;
  Output& out_;
  const size_t max_text_;
  const bool folded_;  // searches ignore case
  const bool raw_;     // no line window: FIND reads the reader directly
  const bool binary_;  // lines cut at the terminator
  Needle find_;        // FIND's text
  int64_t find_count_ = 0;
  int64_t fend_ = 0;  // the FEND entry, the last one
  std::vector<Step> steps_;
  std::vector<std::vector<int64_t>> conc_;  // per CONC entry: its offsets
  // Per XIST entry: the lines it tested, by the window's numbers for the
  // texts it holds (the lines of the ring have consecutive numbers); and the
  // last search of the read buffer for the text, which answers for every
  // line borrowed from the buffer between its start and its answer.
  struct XistMemo {
    uint64_t tested = 0;  // the newest line tested (0: none)
    uint64_t holds = 0;   // the newest of them that holds the text (0: none)
    int64_t from = -1;   // where the search started (a source offset)
    int64_t at = 0;      // the occurrence found, or where one may yet start
    bool found = false;  // whether at is an occurrence
  };
  std::vector<XistMemo> xist_;
  // Per entry: its text as the record will read it.
  std::vector<std::string_view> view_;
  // The entries a record resets and what they become; of them, those whose
  // own text (not only their view) holds their value.
  struct ResetItem {
    int64_t entry;
    Reset kind;
  };
  std::vector<ResetItem> resets_;
  std::vector<ResetItem> backed_resets_;
  bool dirty_ = false;       // views were made the entries' texts since a reset
  // The entries below this one have set their views in the running pass;
  // the views of the others are left from the pass before and may point at
  // texts gone since (0 between passes).
  size_t views_set_ = 0;
  LineText line_;            // the current line when there is no window
  bool find_flag_ = false;
  int64_t too_long_ = -1;
};

}  // namespace lorvex
