// ScanLog: one pass of the routine over every current line. The routine is
// first made into a plan (steps with their operands resolved, guard jumps
// as step numbers, CONC lists read), which one loop runs for every routine.
// Without a line window, lines that cannot give a record are passed over in
// the read buffer: before a FIND or SKIP that begins the plan, and before a
// routine of EACH blocks (see EachLanding).
//
// Entry texts are views: a capture leaves a view of the line it cut, and a
// view is made a copy only when the text it points at is about to go (the
// reader moves its buffer, or a line that holds its own text is read over),
// when the formatter must read the entries' own texts, or before OPTS may
// change the settings texts that TRUE, FALS, XIST and the guards point at.
#include "engine/scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/find.h"
#include "base/text.h"
#include "engine/options.h"
#include "engine/record.h"
#include "engine/trace.h"
#include "engine/window.h"
#include "extract/extract.h"
#include "source/reader.h"

namespace lorvex {
namespace {

// Whether the routine needs the line window: it reads lines other than the
// current one or steps back. Without one the scan reads lines straight from
// the reader, and a FIND first in the routine lands on its line in the
// read buffer before the pass begins.
bool NeedsWindow(const Program& prog) {
  if (prog.MaxAhead != 0 || prog.MaxBehind != 0) return true;
  for (int64_t i = 0; i < prog.RecCount(); ++i) {
    const FuncNum f = prog.Func(i);
    if (HasFact(f, fact::kReadsWindow) || f == FuncNum::Ldec) return true;
  }
  return false;
}

// What an entry's view points at: its own text (or nothing), a line, or a
// settings text; kDead, a text no pass reads again before it sets it anew
// (see PlanResets), dropped rather than copied when what it points at goes.
enum class Held : uint8_t { kOwn, kLine, kSetting, kDead };

// The stop of a scan that nobody asks to stop.
const std::atomic<int> kNoStop = 0;

class Scanner final : public BufferUser {
 public:
  Scanner(const Program& prog, Settings& settings, ByteSource& source,
          Output& out, LookupFiles& lookups, const ProgressHook& progress,
          size_t max_text, int64_t max_steps, const ScanTrace* trace,
          const std::atomic<int>* stop, ScanPart* part);

  void Scan();
  ScanResult Finish(const std::string& source_name,
                    const std::string& output_name);
  // The step bound ended the scan.
  bool CutShort() const { return max_steps_ > 0 && steps_ > max_steps_; }

  void BeforeBufferMoves() override { OwnLineViews(); }
  void BeforeOwnedLineGoes() override { OwnLineViews(); }

 private:
  // One step of the plan: an entry that does something while the scan runs
  // (the formatting entries are read only when a record is written).
  struct Step {
    FuncNum func;
    uint8_t row;  // the command's table row, which the loop dispatches on
    // The step may end the scan (a read, a write, a text that may grow too
    // long): Halted() is asked after it.
    bool may_halt;
    int64_t entry;
    int64_t op1;
    // Guards: the step a success jumps to (plan_.size() ends the pass);
    // UEND: the step of its UNTL; EEND and FEND: the entry of the earlier
    // block end of the same kind, or -1.
    int64_t target = -1;
    bool backward = false;  // the jump goes back: a step of the bound
    bool jumps = false;     // a guard that jumps on success
    // A look-back guard: the entry that decides it and how it reads.
    enum class Decider : uint8_t { kNone, kAlways, kTruth, kCapture };
    Decider decider_kind = Decider::kNone;
    int64_t decider = -1;
    // FIND and SKIP with count 1: the line test of the same text, which the
    // occurrence found answers (-1: none).
    int32_t test = -1;
  };
  using Decider = Step::Decider;

  const LineText& Line() const { return raw_ ? line_ : window_.Current(); }
  bool Halted() const {
    return too_long_ >= 0 || reader_.Failed() || out_.Failed() ||
           (part_ != nullptr && PastPart());
  }
  // The current line lies past the part the scan runs over (see ScanPart).
  bool PastPart() const {
    if (part_->end < 0) return false;
    if (raw_) return reader_.Position() > part_->end;
    return window_.CurrentEnd() > part_->end;
  }
  void BeginPart();
  bool AfterPass();
  bool Folded() const { return settings_.CaseSensitive == 0; }
  // Counts a step (a pass, a backward jump, an UNTL repetition); true once
  // there have been more than max_steps_ of them. Never with no bound.
  bool OverBudget() { return max_steps_ > 0 && ++steps_ > max_steps_; }

  void Plan();
  void PlanResets();
  bool EachLanding();
  void LandOnTrigger();
  bool StartPass();
  template <bool kRaw, bool kTrace>
  void RunPass();
  template <bool kRaw>
  const LineText& Cur() const {
    return kRaw ? line_ : window_.Current();
  }
  void ReadRaw();
  void NextLine();

  // Views.
  void SetLine(int64_t i) {
    const size_t k = static_cast<size_t>(i);
    held_[k] = Held::kLine;  // an empty view copies nothing
  }
  void SetText(int64_t i, std::string_view text, Held how) {
    view_[static_cast<size_t>(i)] = text;
    held_[static_cast<size_t>(i)] = how;
  }
  void Own(size_t j);
  void Drop(size_t j);
  void OwnViews(Held kind);
  void OwnLineViews();
  void OwnSettingViews();
  void OwnAll();

  int64_t Guard(const Step& s, bool success);
  bool LookBack(const Step& s, bool for_success) const;
  template <bool kTrace>
  void FindSkip(const Step& s);
  template <bool kTrace>
  int64_t FindRaw(const Marker& m, int64_t count, int64_t hit, int32_t test);
  template <bool kTrace>
  int64_t FindInWindow(const Marker& m, int64_t count);
  bool Until(const Step& s);
  size_t UntilEnd(size_t k, const Step& s);
  void BlockEnd(const Step& s, bool& flag, bool& other);
  void Conc(const Step& s);
  void WriteRecord(int64_t first, int64_t last);
  void PutRecord(int64_t first, int64_t last);

  // The trace (see ScanTrace): the current line when it is new and in the
  // range, and what each step did.
  int64_t CurrentLineNo() const {
    return raw_ ? (line_real_ ? reader_.LinesRead() : 0)
                : window_.CurrentSourceLine();
  }
  bool Tracing() const;
  void TraceLine(std::string_view note = {});
  void TraceStep(const Step& s, size_t next);
  void Put(std::string_view text) { trace_->put(text); }

  const Program& prog_;
  Settings& settings_;
  Output& out_;
  const ProgressHook progress_;
  const size_t max_text_;
  const int64_t max_steps_;
  const std::atomic<int>* const stop_;  // see ScanLimits; not null
  const bool raw_;     // no line window
  const bool binary_;  // lines cut at the terminator
  int64_t steps_ = 0;
  SourceReader reader_;
  LineWindow window_;
  LineText line_;                       // the current line without a window
  std::vector<std::string> last_str_;   // the entries' own texts
  std::vector<std::string_view> view_;  // the entries' texts as read
  std::vector<Held> held_;
  Markers marks_;
  LineTests tests_;
  Frame frame_;  // ScanPos and LastEnd live here
  RecordWriter writer_;
  std::vector<Step> plan_;
  std::vector<std::vector<int64_t>> conc_;  // per CONC entry: its offsets
  // The entries a record resets to the empty, the true and the false text.
  std::vector<uint32_t> reset_empty_, reset_true_, reset_false_;
  // The entries a record leaves as they are, to be set again before read.
  std::vector<uint32_t> dead_after_record_;
  // Without a window, the FIND or SKIP that the plan begins with lands the
  // pass on a line that holds its text; where the reader found it (-1: not
  // searched), for that step's first run in the pass.
  bool lands_ = false;
  int64_t landed_hit_ = -1;
  // Without a window, a routine that only cuts texts out of the current
  // line and writes them at an EACH block's end gives nothing on a line
  // that holds none of its EACH triggers, and leaves nothing that a later
  // pass reads, except ScanPos and LastEnd: the scan passes over such
  // lines when the next line that holds a trigger makes the routine's first
  // EACH (each_first_) set both before anything reads them. each_triggers_
  // holds the entries whose triggers are sought.
  bool each_lands_ = false;
  int64_t each_first_ = -1;
  std::vector<int64_t> each_triggers_;
  // Per trigger: the start of the next line known to hold it (below the
  // read position: not known), and where the bytes known not to hold it end.
  struct TriggerSeen {
    int64_t line = -1;
    int64_t clear = -1;
    int64_t hit = -1;  // where the occurrence in that line is
  };
  std::vector<TriggerSeen> seen_;
  // Per trigger: it is the first EACH's trigger text.
  std::vector<uint8_t> same_trigger_;
  // Per trigger: its line test's number.
  std::vector<int32_t> trigger_test_;
  // No trigger line lies in the held bytes before peek_end_; the line that
  // starts before read_to_ is read as any other.
  int64_t peek_end_ = -1;
  int64_t read_to_ = -1;
  bool each_ = false;       // EachFlag
  bool find_ = false;       // FindFlag
  bool until_ = false;      // UntilFlag
  bool ended_ = false;      // an UNTL ended the scan
  int64_t last_opts_ = -1;  // the OPTS entry that ran last
  int64_t too_long_ = -1;
  std::string built_;  // a CONC's text while it is built
  // Tracing: the trace (null: none), whether the line read last without a
  // window is a source line (not the empty text past the end), the records
  // written, what the last FIND or SKIP counted,
  // and the last record's bytes (empty when none was written by the step).
  const ScanTrace* trace_ = nullptr;
  ScanPart* const part_;
  bool line_real_ = false;
  int64_t records_ = 0;
  int64_t found_ = 0;
  std::string trace_record_;
};

Scanner::Scanner(const Program& prog, Settings& settings, ByteSource& source,
                 Output& out, LookupFiles& lookups,
                 const ProgressHook& progress, size_t max_text,
                 int64_t max_steps, const ScanTrace* trace,
                 const std::atomic<int>* stop, ScanPart* part)
    : prog_(prog),
      settings_(settings),
      out_(out),
      progress_(progress),
      max_text_(max_text),
      max_steps_(max_steps),
      stop_(stop != nullptr ? stop : &kNoStop),
      raw_(!NeedsWindow(prog)),
      binary_(settings.ReadLineType != 0),
      reader_(source, settings, &out, &progress_),
      window_(prog, reader_, settings),
      last_str_(static_cast<size_t>(prog.RecCount()) + 1),
      view_(last_str_.size()),
      held_(last_str_.size(), Held::kOwn),
      marks_(prog),
      tests_(reader_.Reads()),
      frame_{prog, settings, view_, marks_},
      writer_(prog, settings, last_str_, lookups, out, max_text),
      trace_(trace != nullptr && trace->put ? trace : nullptr),
      part_(part) {
  reader_.AddBufferUser(this);
  window_.SetLineUser(this);
  tests_.answers.resize(static_cast<size_t>(marks_.Tests()));
  frame_.tests = &tests_;
  Plan();
}

void Scanner::Plan() {
  const size_t count = prog_.RecDefs.size();
  const int64_t n = static_cast<int64_t>(count);
  // Per entry: the nearest earlier entry that decides a success-seeking and
  // a failure-seeking look-back guard; -1 for none.
  std::vector<int64_t> decider_on(count, -1), decider_no(count, -1);
  conc_.resize(count);
  std::vector<int64_t> step_of(count + 1);
  int64_t eend = -1, fend = -1, untl = -1, on = -1, no = -1;
  // The entries a guard may jump to.
  std::vector<uint8_t> targets(step_of.size(), 0);
  for (int64_t i = 0; i < n; ++i) {
    const FuncNum f = prog_.Func(i);
    if (HasFact(f, fact::kControl) && f != FuncNum::Eend &&
        f != FuncNum::Fend && f != FuncNum::Rend && f != FuncNum::Untl &&
        f != FuncNum::Uend) {
      const int64_t to = i + prog_.Op(i, 1);
      if (to >= 0 && to < n) targets[static_cast<size_t>(to)] = 1;
    }
  }
  for (int64_t i = 0; i < n; ++i) {
    const FuncNum f = prog_.Func(i);
    decider_on[static_cast<size_t>(i)] = on;
    decider_no[static_cast<size_t>(i)] = no;
    if (HasFact(f, fact::kDecidesOn)) on = i;
    if (HasFact(f, fact::kDecidesNo)) no = i;
    step_of[static_cast<size_t>(i)] = static_cast<int64_t>(plan_.size());
    if (f == FuncNum::None || HasFact(f, fact::kFormats)) continue;
    // A SKIP that counts nothing does nothing.
    if (f == FuncNum::Skip && prog_.Op(i, 2) < 1) continue;
    const bool may_halt = HasFact(f, fact::kMovesLine | fact::kReadsWindow) ||
                          f == FuncNum::Conc || f == FuncNum::Rend ||
                          f == FuncNum::Fend || f == FuncNum::Eend ||
                          f == FuncNum::Uend;
    Step s{f, RowOf(f), may_halt, i, prog_.Op(i, 1)};
    if (f == FuncNum::Eend) s.target = eend, eend = i;
    if (f == FuncNum::Fend) s.target = fend, fend = i;
    if (f == FuncNum::Untl) untl = i;
    if (f == FuncNum::Uend) s.target = untl;  // an entry until resolved
    if (f == FuncNum::Conc) {
      conc_[static_cast<size_t>(i)] = ConcOffsets(prog_.Text(i, 1));
    }
    if (f == FuncNum::Home || f == FuncNum::Lend) {
      s.op1 = MovedScanPos(f, 0, 0);
    } else if ((f == FuncNum::Lnlt || f == FuncNum::Lnrt) && !plan_.empty() &&
               trace_ == nullptr &&
               (plan_.back().func == FuncNum::Home ||
                plan_.back().func == FuncNum::Lend) &&
               !targets[static_cast<size_t>(i)]) {
      // HOME or LEND and the moves after it set one known column: one step
      // (unless a jump lands between them).
      plan_.back().op1 = MovedScanPos(f, plan_.back().op1, s.op1);
      continue;
    }
    plan_.push_back(s);
  }
  step_of[count] = static_cast<int64_t>(plan_.size());
  // Jumps name entries; they become steps: the first step at or after the
  // entry (the entries between do nothing). A target outside the routine
  // ends the pass.
  const int64_t end = static_cast<int64_t>(plan_.size());
  for (Step& s : plan_) {
    if (s.func == FuncNum::Ongo || s.func == FuncNum::Onst ||
        s.func == FuncNum::Nogo || s.func == FuncNum::Nost) {
      const bool seeks = s.func == FuncNum::Ongo || s.func == FuncNum::Onst;
      const int64_t j =
          (seeks ? decider_on : decider_no)[static_cast<size_t>(s.entry)];
      s.decider = j;
      if (j >= 0) {
        const FuncNum d = prog_.Func(j);
        s.decider_kind = d == FuncNum::True || d == FuncNum::Fals
                             ? Decider::kAlways
                         : HasFact(d, fact::kTruth) ? Decider::kTruth
                                                    : Decider::kCapture;
      }
    }
    if (s.func == FuncNum::Uend) {
      const int64_t k = s.target;
      s.target = k < 0 ? -1 : step_of[static_cast<size_t>(k)];
      continue;
    }
    if (!HasFact(s.func, fact::kControl) || s.func == FuncNum::Eend ||
        s.func == FuncNum::Fend || s.func == FuncNum::Rend ||
        s.func == FuncNum::Untl) {
      continue;
    }
    // ONST and NOST never jump; the others jump by Op1 unless it is 0.
    s.jumps = s.func != FuncNum::Onst && s.func != FuncNum::Nost && s.op1 != 0;
    const int64_t to = s.entry + s.op1;
    s.backward = to < s.entry;
    s.target = to < 0 || to >= n ? end : step_of[static_cast<size_t>(to)];
  }
  PlanResets();
  // A FIND or SKIP with count 1 answers the line tests of its text on the
  // line it stops on.
  for (Step& s : plan_) {
    if ((s.func != FuncNum::Find && s.func != FuncNum::Skip) ||
        prog_.Op(s.entry, 2) != 1) {
      continue;
    }
    for (int64_t e = 0; e < n; ++e) {
      const FuncNum f = prog_.Func(e);
      if ((f == FuncNum::Each || f == FuncNum::Line || f == FuncNum::Last) &&
          prog_.Text(e, 1) == prog_.Text(s.entry, 1)) {
        s.test = marks_.KeepAnswers(e);
        break;
      }
    }
  }
  tests_.answers.resize(static_cast<size_t>(marks_.Tests()));
  // A traced run reads every line, so that each is shown.
  if (trace_ != nullptr) return;
  each_lands_ = EachLanding();
  // A FIND or SKIP first lands on its line in the read buffer.
  lands_ = raw_ && !plan_.empty() &&
           (plan_[0].func == FuncNum::Find || plan_[0].func == FuncNum::Skip) &&
           prog_.Op(plan_[0].entry, 2) >= 1;
}

// The lists of what a record resets, from the record writer's.
void Scanner::PlanResets() {
  // In a pass that runs every step in order (no jump, no loop), an entry
  // that sets its text whenever it runs is set again before anything reads
  // it, as long as each record reads only entries after the block end
  // before it (a record reads the entries before its own block end, back to
  // the earlier block end of its kind or to the first entry; a guard, ONUP
  // or CONC reads entries before its own; the flags a record needs start
  // each pass cleared). The reset after a record would then never be seen.
  bool straight = !plan_.empty();
  int64_t last_end = -1;  // the entry of the block end before
  for (const Step& s : plan_) {
    if (!straight) break;
    if (s.func == FuncNum::Fend || s.func == FuncNum::Eend ||
        s.func == FuncNum::Rend) {
      const int64_t first = s.func == FuncNum::Rend ? 0 : std::max<int64_t>(s.target, 0);
      straight = last_end < 0 || first >= last_end;
      last_end = s.entry;
      continue;
    }
    if (HasFact(s.func, fact::kControl)) {
      straight = !s.jumps && HasFact(s.func, fact::kGetsText);
    }
  }
  std::vector<uint8_t> always_set(view_.size(), 0);
  for (const Step& s : plan_) {
    if (straight && HasFact(s.func, fact::kSetsEachRun)) {
      always_set[static_cast<size_t>(s.entry)] = 1;
    }
  }
  for (const auto& [j, kind] : writer_.Resets()) {
    if (always_set[static_cast<size_t>(j)]) {
      dead_after_record_.push_back(static_cast<uint32_t>(j));
      continue;
    }
    (kind == Reset::True    ? reset_true_
     : kind == Reset::False ? reset_false_
                            : reset_empty_)
        .push_back(static_cast<uint32_t>(j));
  }
}

// Whether the routine can pass over lines without an EACH trigger (see
// each_lands_): no window, no step bound (passes are counted), steps that
// set every text they give on every pass (or, as EACH, keep it on a line
// without their trigger) and no other effect, and HOME or LEND at most
// before the first EACH.
bool Scanner::EachLanding() {
  if (!raw_ || binary_ || max_steps_ > 0) return false;
  bool before_first = true;
  for (const Step& s : plan_) {
    switch (s.func) {
      case FuncNum::Home:
      case FuncNum::Lend:
        break;
      case FuncNum::Each: {
        if (before_first) each_first_ = s.entry;
        before_first = false;
        const std::string_view t = prog_.Text(s.entry, 1);
        if (t.empty() || t.find_first_of(std::string_view("\r\n\0\x1a", 4)) !=
                             std::string_view::npos) {
          return false;
        }
        each_triggers_.push_back(s.entry);
        break;
      }
      case FuncNum::Lnrt:
      case FuncNum::Lnlt:
      case FuncNum::Eend:
      case FuncNum::Rend:
      case FuncNum::Fend:
        if (before_first) return false;
        break;
      default:
        // Cuts of the current line and texts set on every pass (no window
        // here, so none reads another line).
        if (before_first || !HasFact(s.func, fact::kSetsEachRun)) return false;
        break;
    }
  }
  seen_.resize(each_triggers_.size());
  for (const int64_t e : each_triggers_) {
    trigger_test_.push_back(marks_.KeepAnswers(e));
  }
  tests_.answers.resize(static_cast<size_t>(marks_.Tests()));
  for (const int64_t e : each_triggers_) {
    same_trigger_.push_back(prog_.Text(e, 1) == prog_.Text(each_first_, 1));
  }
  return each_first_ >= 0;
}

// Passes over the lines before the next one that holds an EACH trigger,
// when that line lies whole in the bytes held and the first EACH finds its
// trigger and its start marker there (so it sets ScanPos and LastEnd).
void Scanner::LandOnTrigger() {
  const bool folded = Folded();
  const int64_t pos = reader_.Position();
  const int64_t held = reader_.HeldEnd();
  int64_t best = -1;
  size_t best_k = 0;
  std::string_view best_text;  // empty when best comes from an earlier search
  int64_t clear = -1;  // where the bytes searched end, when nothing was found
  for (size_t k = 0; k < each_triggers_.size(); ++k) {
    TriggerSeen& seen = seen_[k];
    std::string_view text;
    if (seen.line < pos && (seen.line >= 0 || seen.clear < held)) {
      // The next line that holds it: searched for in the bytes not yet
      // searched (an occurrence may begin a few bytes before them).
      const Marker& m = marks_.Of(each_triggers_[k], 1);
      const int64_t from = seen.clear - m.size + 1;
      int64_t end = -1;
      seen.line = reader_.PeekLineWith(folded ? m.folded : m.exact, from, text,
                                       end, &seen.hit);
      if (seen.line < 0) seen.clear = end;
    }
    if (seen.line < pos)
      clear = clear < 0 ? seen.clear : std::min(clear, seen.clear);
    if (seen.line >= 0 && (best < 0 || seen.line < best)) {
      best = seen.line;
      best_k = k;
      best_text = text;
    }
  }
  if (best < 0) {
    peek_end_ = clear;  // none there: no search again before more
    return;
  }
  if (best_text.empty()) {
    const Marker& m = marks_.Of(each_triggers_[best_k], 1);
    int64_t end = -1;
    reader_.PeekLineWith(folded ? m.folded : m.exact, best, best_text, end,
                         &seen_[best_k].hit);
  }
  if ((!same_trigger_[best_k] &&
       FindMarker(marks_.Of(each_first_, 1), folded, best_text, 1) == 0) ||
      FindMarker(marks_.Of(each_first_, 2), folded, best_text, 1) == 0) {
    read_to_ = best + 1;  // that line is read as any other
    return;
  }
  if (!line_.Borrowed() && line_.Length() > 0) OwnLineViews();
  reader_.SkipTo(best);
  // What the searches tell of each trigger in that line (where it is, or
  // that it is not there) answers its line test once the line is read: the
  // next read, which borrows the line where it lies (an answer for other
  // bytes or another read is never asked for).
  const int64_t line_end = best + static_cast<int64_t>(best_text.size());
  const uint64_t epoch = reader_.Reads() + 1;
  for (size_t k = 0; k < each_triggers_.size(); ++k) {
    const TriggerSeen& seen = seen_[k];
    if (trigger_test_[k] < 0) continue;
    int64_t at = -1;
    if (seen.line == best && seen.hit >= best) {
      at = seen.hit - best + 1;
    } else if (seen.line > best || (seen.line < 0 && seen.clear >= line_end)) {
      at = 0;
    }
    if (at >= 0) {
      tests_.answers[static_cast<size_t>(trigger_test_[k])] = {
          best_text.data(), best_text.size(), epoch, folded, at};
    }
  }
}

void Scanner::Own(size_t j) {
  std::string& own = last_str_[j];
  const std::string_view v = view_[j];
  if (v.data() != own.data() || v.size() != own.size()) own.assign(v);
  view_[j] = own;
  held_[j] = Held::kOwn;
}

void Scanner::Drop(size_t j) {
  view_[j] = {};
  held_[j] = Held::kOwn;
}

// The views that point at what kind names become copies; dead ones go.
void Scanner::OwnViews(Held kind) {
  for (size_t j = 0; j < view_.size(); ++j) {
    if (held_[j] == kind) {
      Own(j);
    } else if (held_[j] == Held::kDead) {
      Drop(j);
    }
  }
}

void Scanner::OwnLineViews() {
  line_.Own();
  OwnViews(Held::kLine);
}

void Scanner::OwnSettingViews() { OwnViews(Held::kSetting); }

// Every entry's own text becomes its text as read (an empty view may stand
// for an own text left from before).
void Scanner::OwnAll() {
  for (size_t j = 0; j < view_.size(); ++j) {
    if (held_[j] == Held::kDead) {
      Drop(j);
    } else {
      Own(j);
    }
  }
}

// The next line, as the line window reads it: blank lines skipped when the
// settings say so.
void Scanner::ReadRaw() {
  if (!line_.Borrowed() && line_.Length() > 0) OwnLineViews();
  do {
    line_real_ = reader_.ReadLine(line_);
  } while (line_.Length() == 0 && !reader_.EndOfSource() &&
           settings_.IgnoreBlankLines != 0);
}

void Scanner::NextLine() {
  if (raw_) {
    ReadRaw();
  } else {
    window_.NextLine();
  }
}

// Puts the pass's line in place; false when no pass is left.
bool Scanner::StartPass() {
  if (*stop_ != 0) return false;
  landed_hit_ = -1;
  if (raw_) {
    if (reader_.EndOfSource() || OverBudget()) return false;
    bool took = false;
    if (lands_) {
      // Lines that cannot hold the text are passed over before the pass
      // reads its line: the FIND or SKIP, the first step, would pass over
      // them.
      if (!line_.Borrowed() && line_.Length() > 0) OwnLineViews();
      const Marker& m = marks_.Of(plan_[0].entry, 1);
      landed_hit_ = reader_.SkipToLineWith(
          (Folded() ? m.folded : m.exact).Text(), Folded(),
          settings_.IgnoreBlankLines != 0, line_, took);
    }
    if (each_lands_ && reader_.HeldEnd() > peek_end_ &&
        reader_.Position() >= read_to_) {
      LandOnTrigger();
    }
    if (!took) ReadRaw();
    if (trace_ != nullptr) TraceLine();
    return true;
  }
  if (!window_.PassRemains() || OverBudget()) return false;
  window_.NextPassLine();
  window_.MarkPass();
  if (trace_ != nullptr) TraceLine();
  return true;
}

void Scanner::Scan() {
  if (!raw_) window_.Start();
  if (part_ != nullptr) BeginPart();
  while (StartPass()) {
    if (Halted()) break;
    if (trace_ != nullptr) {
      raw_ ? RunPass<true, true>() : RunPass<false, true>();
    } else if (raw_) {
      RunPass<true, false>();
    } else {
      RunPass<false, false>();
    }
    if (Halted() || ended_) break;
    if (part_ != nullptr && !AfterPass()) break;
  }
  if (part_ != nullptr) {
    part_->end_scan_pos = frame_.ScanPos;
    part_->end_last_end = frame_.LastEnd;
  }
}

// A part's first pass: the lines before it are read into the window behind
// it, and the columns are those the part before it left.
void Scanner::BeginPart() {
  frame_.ScanPos = part_->scan_pos;
  frame_.LastEnd = part_->last_end;
  for (int64_t k = 0; k < part_->lines_before && !raw_; ++k) {
    window_.NextPassLine();
    window_.MarkPass();
  }
}

bool Scanner::AfterPass() {
  if (part_->watch <= 0) return true;
  --part_->watch;
  return part_->after_pass(frame_.ScanPos, frame_.LastEnd);
}

template <bool kRaw, bool kTrace>
void Scanner::RunPass() {
  each_ = find_ = until_ = false;
  const size_t end = plan_.size();
  size_t k = 0;
  while (k < end) {
    const Step& s = plan_[k];
    const int64_t i = s.entry;
    size_t next = k + 1;
    switch (s.row) {
      case RowOf(FuncNum::Conc):
        Conc(s);
        break;
      case RowOf(FuncNum::Aftr):
        CmndAftr(frame_, i, Cur<kRaw>());
        SetLine(i);
        break;
      case RowOf(FuncNum::Bfor):
        CmndBfor(frame_, i, Cur<kRaw>());
        SetLine(i);
        break;
      case RowOf(FuncNum::Each):
        if (CmndEach(frame_, i, Cur<kRaw>())) {
          each_ = true;
          SetLine(i);
        }
        break;
      case RowOf(FuncNum::From):
        CmndFrom(frame_, i, Cur<kRaw>());
        SetLine(i);
        break;
      case RowOf(FuncNum::Last):
        CmndLast(frame_, i, Cur<kRaw>());
        if (view_[static_cast<size_t>(i)].data() !=
            last_str_[static_cast<size_t>(i)].data()) {
          SetLine(i);
        }
        break;
      case RowOf(FuncNum::Line):
        CmndLine(frame_, i, Cur<kRaw>());
        if (view_[static_cast<size_t>(i)].data() !=
            last_str_[static_cast<size_t>(i)].data()) {
          SetLine(i);
        }
        break;
      case RowOf(FuncNum::Mstr):
        CmndMstr(frame_, i, Cur<kRaw>());
        SetLine(i);
        break;
      case RowOf(FuncNum::Upto):
        CmndUpto(frame_, i, Cur<kRaw>());
        SetLine(i);
        break;
      case RowOf(FuncNum::Onup):
        CmndOnUp(frame_, i, Cur<kRaw>());
        SetLine(i);
        break;
      case RowOf(FuncNum::Next):
        CmndNext(frame_, i, window_);
        SetLine(i);
        break;
      case RowOf(FuncNum::Prev):
        CmndPrev(frame_, i, window_);
        SetLine(i);
        break;
      case RowOf(FuncNum::Xist):
        CmndXist(frame_, i, window_);
        held_[static_cast<size_t>(i)] = Held::kSetting;
        break;
      case RowOf(FuncNum::Home):
      case RowOf(FuncNum::Lend):
        frame_.ScanPos = s.op1;  // with the moves after it, see Plan
        break;
      case RowOf(FuncNum::Lnlt):
      case RowOf(FuncNum::Lnrt):
        frame_.ScanPos = MovedScanPos(s.func, frame_.ScanPos, s.op1);
        break;
      case RowOf(FuncNum::Linc):
        NextLine();
        break;
      case RowOf(FuncNum::Ldec):
        window_.StepBack();
        break;
      case RowOf(FuncNum::True):
        SetText(i, settings_.XistTrueText, Held::kSetting);
        break;
      case RowOf(FuncNum::Fals):
        SetText(i, settings_.XistFalseText, Held::kSetting);
        break;
      case RowOf(FuncNum::Opts):
        // Only OPTS changes the settings, and each sets them to what its
        // operands and the settings it found give: the OPTS that ran last
        // changes nothing when it runs again.
        if (last_opts_ != i) {
          OwnSettingViews();  // the texts they point at may change
          ApplyOpts(prog_, i, settings_);
          frame_.folded = Folded();
          last_opts_ = i;
        }
        break;
      case RowOf(FuncNum::Onea):
        next = static_cast<size_t>(Guard(s, each_));
        break;
      case RowOf(FuncNum::Onfi):
        next = static_cast<size_t>(Guard(s, find_));
        break;
      case RowOf(FuncNum::Onun):
        next = static_cast<size_t>(Guard(s, until_));
        break;
      case RowOf(FuncNum::Noea):
        next = static_cast<size_t>(Guard(s, !each_));
        break;
      case RowOf(FuncNum::Nofi):
        next = static_cast<size_t>(Guard(s, !find_));
        break;
      case RowOf(FuncNum::Noun):
        next = static_cast<size_t>(Guard(s, !until_));
        break;
      case RowOf(FuncNum::Ongo):
      case RowOf(FuncNum::Onst):
        next = static_cast<size_t>(Guard(s, LookBack(s, true)));
        break;
      case RowOf(FuncNum::Nogo):
      case RowOf(FuncNum::Nost):
        next = static_cast<size_t>(Guard(s, LookBack(s, false)));
        break;
      case RowOf(FuncNum::Untl):
        if (!Until(s)) {  // an empty line without the text ends all
          ended_ = true;
          if constexpr (kTrace) TraceStep(s, next);
          return;
        }
        break;
      case RowOf(FuncNum::Uend):
        next = UntilEnd(k, s);
        break;
      case RowOf(FuncNum::Skip):
      case RowOf(FuncNum::Find):
        FindSkip<kTrace>(s);
        break;
      case RowOf(FuncNum::Rend):
        if (find_ || each_) WriteRecord(0, i - 1);
        each_ = find_ = false;
        break;
      case RowOf(FuncNum::Fend):
        BlockEnd(s, find_, each_);
        break;
      case RowOf(FuncNum::Eend):
        BlockEnd(s, each_, find_);
        break;
      default:
        break;  // no command
    }
    if constexpr (kTrace) TraceStep(s, next);
    if (s.may_halt && Halted()) return;
    k = next;
  }
}

// A guard's outcome becomes its text; success jumps when the guard jumps at
// all. A target outside the routine ends the pass.
int64_t Scanner::Guard(const Step& s, bool success) {
  const size_t k = static_cast<size_t>(&s - plan_.data());
  SetText(s.entry, success ? settings_.XistTrueText : settings_.XistFalseText,
          Held::kSetting);
  if (!success || !s.jumps) return static_cast<int64_t>(k) + 1;
  if (s.backward && OverBudget()) return static_cast<int64_t>(plan_.size());
  return s.target;
}

// The nearest earlier entry that decides for the guard kind (found when
// the plan was made); none fails.
bool Scanner::LookBack(const Step& s, bool for_success) const {
  switch (s.decider_kind) {
    case Decider::kAlways:
      return true;
    case Decider::kTruth:
      return view_[static_cast<size_t>(s.decider)] ==
             (for_success ? settings_.XistTrueText : settings_.XistFalseText);
    case Decider::kCapture: {
      const bool empty = view_[static_cast<size_t>(s.decider)].empty();
      return for_success ? !empty : empty;
    }
    default:
      return false;
  }
}

// FIND and SKIP: count Op2 occurrences of Op1, overlapping ones too, from
// column 1 of the current line and of the following lines as needed.
template <bool kTrace>
void Scanner::FindSkip(const Step& s) {
  const int64_t count = prog_.Op(s.entry, 2);
  int64_t found = 0;
  if (count > 0) {
    const Marker& m = marks_.Of(s.entry, 1);
    if (raw_) {
      found = FindRaw<kTrace>(m, count, landed_hit_, s.test);
      landed_hit_ = -1;
    } else {
      found = FindInWindow<kTrace>(m, count);
    }
  }
  if (s.func == FuncNum::Find && found == count) find_ = true;
  if constexpr (kTrace) found_ = found;
}

// FIND and SKIP without a line window: hit is where the reader's pass over
// lines without the text found it, when it did. Gives the occurrences
// counted.
template <bool kTrace>
int64_t Scanner::FindRaw(const Marker& m, int64_t count, int64_t hit,
                         int32_t test) {
  const bool folded = Folded();
  const Pattern& pattern = folded ? m.folded : m.exact;
  const int64_t size = static_cast<int64_t>(pattern.Text().size());
  int64_t found = 0;
  // In binary mode the reader cannot pass over lines, but a line borrowed
  // from its buffer is its bytes there: one search of the bytes held tells
  // which lines before the occurrence need no search of their own.
  bool hit_found = hit >= 0;
  for (;;) {
    const std::string_view text = line_.Text();
    int64_t p = 1;
    const int64_t start = line_.Borrowed() ? reader_.BorrowedStart() : -1;
    const int64_t end = start + static_cast<int64_t>(text.size());
    if (binary_ && start >= 0 && hit < start) {
      hit = reader_.SearchFrom(start, pattern, hit_found);
    }
    if (start >= 0 && hit >= end && (binary_ || !hit_found)) {
      p = 0;  // the bytes before hit hold no occurrence
    } else if (hit_found && start >= 0 && hit >= start && hit + size <= end) {
      // The occurrence the reader found is the first one in its line.
      p = hit - start + 2;
      ++found;
    }
    while (p > 0 && count > found) {
      p = FindMarker(m, folded, text, p);
      if (p > 0) ++p, ++found;
    }
    if (found >= count) {
      // With count 1 the occurrence is the first in its line (column p - 1):
      // the answer of the line test of the same text.
      if (test >= 0) {
        tests_.answers[static_cast<size_t>(test)] = {
            text.data(), text.size(), reader_.Reads(), folded, p - 1};
      }
      break;
    }
    if (reader_.EndOfSource()) break;
    if (!binary_ && !kTrace) {
      hit = reader_.SkipLinesWithout(pattern.Text(), folded, 0,
                                     settings_.IgnoreBlankLines != 0);
      hit_found = hit >= 0;
    }
    ReadRaw();
    if constexpr (kTrace) TraceLine(" (FIND or SKIP reads on)");
    if (reader_.Failed()) break;
  }
  return found;
}

// FIND and SKIP with the line window. Gives the occurrences counted.
template <bool kTrace>
int64_t Scanner::FindInWindow(const Marker& m, int64_t count) {
  const bool folded = Folded();
  const Pattern& pattern = folded ? m.folded : m.exact;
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
    while (p > 0 && count > found) {
      p = FindMarker(m, folded, text, p);
      if (p > 0) ++p, ++found;
    }
    if (found >= count || !window_.LineRemains()) break;
    // While the occurrence found lies ahead, a pass over lines without the
    // text would pass over none.
    if (!(start >= 0 && hit >= end) && !kTrace) {
      hit = window_.SkipLinesWithout(pattern.Text(), folded);
    }
    window_.NextLine();
    if constexpr (kTrace) TraceLine(" (FIND or SKIP reads on)");
    if (reader_.Failed()) break;
  }
  return found;
}

// UNTL: false when the scan ends here.
bool Scanner::Until(const Step& s) {
  until_ = true;
  if (FindMarker(marks_.Of(s.entry, 1), Folded(), Line().Text(), 1) > 0) {
    until_ = false;
    return true;
  }
  return Line().Length() != 0;
}

// UEND: while the UNTL text is missing, one record per repetition, and the
// loop runs again from its UNTL on the next line.
size_t Scanner::UntilEnd(size_t k, const Step& s) {
  if (!until_ || s.target < 0) return k + 1;
  WriteRecord(plan_[static_cast<size_t>(s.target)].entry, s.entry);
  NextLine();
  return OverBudget() ? plan_.size() : static_cast<size_t>(s.target);
}

// EEND and FEND: with an earlier block end of the same kind, the entries
// since it form the record and only this block's flag clears; without one,
// the record starts at entry 0 and both flags clear.
void Scanner::BlockEnd(const Step& s, bool& flag, bool& other) {
  if (!flag) return;
  if (s.target >= 0) {
    WriteRecord(s.target, s.entry - 1);
    flag = false;
    return;
  }
  WriteRecord(0, s.entry - 1);
  flag = false;
  other = false;
}

// CONC: the texts of the entries the ";" list names by back-offset, joined.
// An empty item (offset 0) appends the text built so far.
void Scanner::Conc(const Step& s) {
  const int64_t i = s.entry;
  const std::vector<int64_t>& items = conc_[static_cast<size_t>(i)];
  if (items.size() == 1 && items[0] > 0) {
    // One earlier entry: its text as it is, without a copy, unless that
    // text is the entry's own (which it may build anew while this one
    // keeps the old).
    const int64_t from = i - items[0];
    if (from < 0) {
      SetText(i, {}, Held::kOwn);
      return;
    }
    const size_t f = static_cast<size_t>(from);
    if (view_[f].size() > max_text_) {
      too_long_ = i;
      return;
    }
    if (held_[f] != Held::kOwn || view_[f].empty()) {
      SetText(i, view_[f], view_[f].empty() ? Held::kOwn : held_[f]);
      return;
    }
  }
  std::string& built = built_;
  built.clear();
  for (const int64_t off : items) {
    const int64_t from = i - off;
    if (from < 0) continue;
    const std::string_view add =
        from == i ? std::string_view(built) : view_[static_cast<size_t>(from)];
    if (built.size() + add.size() > max_text_) {
      too_long_ = i;
      return;
    }
    if (from == i) {
      built.append(built);  // doubles the text built so far
    } else {
      built.append(add);
    }
  }
  std::string& text = last_str_[static_cast<size_t>(i)];
  text.swap(built);
  SetText(i, text, Held::kOwn);
}

void Scanner::WriteRecord(int64_t first, int64_t last) {
  if (trace_ == nullptr) {
    PutRecord(first, last);
    return;
  }
  ++records_;
  if (Tracing()) {
    // The record is shown as it is written: it is the only text pending.
    out_.Flush();
    const size_t before = out_.Pending().size();
    PutRecord(first, last);
    std::string_view added = out_.Pending().View();
    added.remove_prefix(std::min(before, added.size()));
    // Shown without its line end.
    if (added.size() >= 2 && added.substr(added.size() - 2) == "\r\n") {
      added.remove_suffix(2);
    } else if (!added.empty() && added.back() == '\n') {
      added.remove_suffix(1);
    }
    trace_record_ = out_.Pending().size() > before
                        ? TraceText(added)
                        : std::string("(written straight out, not shown)");
    return;
  }
  PutRecord(first, last);
}

void Scanner::PutRecord(int64_t first, int64_t last) {
  // A line without a comma, a quote mark or a line end gives fields that
  // need no quoting.
  const std::string_view line = Line().Text();
  std::string_view clean;
  const std::string& quote = settings_.QuoteMark;
  if (quote.size() == 1) {
    const bool held =
        binary_
            ? HoldsAnyOf(line.data(), line.size(), ',', quote[0], '\r', '\n')
            : FindEither(line.data(), line.size(), ',', quote[0]) != nullptr;
    if (!held) clean = line;
  }
  if (writer_.WriteViews(first, last, view_, clean)) {
    for (const uint32_t j : reset_empty_) Drop(j);
    for (const uint32_t j : dead_after_record_) held_[j] = Held::kDead;
    for (const uint32_t j : reset_true_) {
      SetText(j, settings_.XistTrueText, Held::kSetting);
    }
    for (const uint32_t j : reset_false_) {
      SetText(j, settings_.XistFalseText, Held::kSetting);
    }
    return;
  }
  // The formatter reads the entries' own texts.
  OwnAll();
  if (!writer_.Write(first, last)) too_long_ = writer_.TooLongEntry();
  for (size_t j = 0; j < view_.size(); ++j) view_[j] = last_str_[j];
}

bool Scanner::Tracing() const {
  const int64_t no = CurrentLineNo();
  if (no == 0) return trace_->last == 0;  // the empty text past the end
  return no >= trace_->first && (trace_->last == 0 || no <= trace_->last);
}

void Scanner::TraceLine(std::string_view note) {
  if (!Tracing()) return;
  const int64_t no = CurrentLineNo();
  std::string out = no > 0 ? "line " + std::to_string(no) + ": " +
                                 TraceText(Line().Text())
                           : std::string("end of source: the empty line");
  // The read that finds the source exhausted gives one more empty line.
  if (no > 0 && Line().Length() == 0 && reader_.EndOfSource()) {
    out += " (the source ends)";
  }
  out += note;
  out += '\n';
  Put(out);
}

void Scanner::TraceStep(const Step& s, size_t next) {
  if (!Tracing()) {
    trace_record_.clear();
    return;
  }
  const int64_t i = s.entry;
  const FuncNum f = s.func;
  const std::string_view text = view_[static_cast<size_t>(i)];
  auto num = [](int64_t v) { return std::to_string(v); };
  auto columns = [&] {
    return "  ScanPos " + num(frame_.ScanPos) + "  LastEnd " +
           num(frame_.LastEnd);
  };
  auto step_name = [&](size_t k) {
    return k < plan_.size() ? "#" + num(plan_[k].entry + 1)
                            : std::string("the end (the pass ends)");
  };
  auto record = [&](std::string_view flags) {
    std::string r = trace_record_.empty()
                        ? "no record (" + std::string(flags) + " not set)"
                        : "record " + num(records_) + ": " + trace_record_;
    trace_record_.clear();
    return r;
  };
  std::string out = "  ";
  if (static_cast<size_t>(i) < trace_->where.size() &&
      !trace_->where[static_cast<size_t>(i)].empty()) {
    out += trace_->where[static_cast<size_t>(i)] + ": ";
  }
  out += EntryLabel(prog_, i) + ": ";
  bool moved = false;  // another line is current: show it
  switch (f) {
    case FuncNum::Find:
    case FuncNum::Skip: {
      const int64_t count = prog_.Op(i, 2);
      if (count < 1) {
        out += "count " + num(count) + ": nothing is sought";
      } else {
        out += "found " + num(found_) + " of " + num(count);
        out += found_ < count ? ", the source ended"
                              : " on line " + num(CurrentLineNo());
        if (f == FuncNum::Find && found_ == count) out += ", FindFlag set";
      }
      break;
    }
    case FuncNum::Home:
    case FuncNum::Lend:
    case FuncNum::Lnlt:
    case FuncNum::Lnrt:
      out += "ScanPos " + num(frame_.ScanPos);
      break;
    case FuncNum::Each:
      if (FindMarker(marks_.Of(i, 1), Folded(), Line().Text(), 1) == 0) {
        out += "the line does not hold the trigger; keeps " + TraceText(text);
      } else {
        out += TraceText(text) + columns() + ", EachFlag set";
      }
      break;
    case FuncNum::Linc:
      out += "the next line is current";
      moved = true;
      break;
    case FuncNum::Ldec:
      out += "the line before is current";
      moved = true;
      break;
    case FuncNum::Opts:
      out += "the settings are set";
      break;
    case FuncNum::Untl:
      out += !until_  ? "the line holds it: the loop ends"
             : ended_ ? "an empty line without it: the scan ends"
                      : "the line does not hold it: the loop goes on";
      break;
    case FuncNum::Uend:
      if (next < static_cast<size_t>(&s - plan_.data()) + 1) {
        out += record("UntilFlag") + "; the next line is current, back to " +
               step_name(next);
        moved = true;
      } else {
        out += "the loop has ended";
      }
      break;
    case FuncNum::Rend:
      out += record("FindFlag and EachFlag");
      break;
    case FuncNum::Fend:
      out += record("FindFlag");
      break;
    case FuncNum::Eend:
      out += record("EachFlag");
      break;
    default:
      if (HasFact(f, fact::kControl)) {  // the guards
        const bool success = text == settings_.XistTrueText;
        out += success ? "true" : "false";
        if (s.decider_kind != Decider::kNone) {
          out += " (decided by #" + num(s.decider + 1) + ")";
        }
        out += success && s.jumps ? ", jumps to " + step_name(next)
                                  : std::string(", goes on");
      } else if (HasFact(f, fact::kCapture)) {
        out += TraceText(text) + columns();
      } else {
        out += TraceText(text);
      }
      break;
  }
  out += '\n';
  Put(out);
  if (moved) TraceLine();
}

}  // namespace

std::vector<int64_t> ConcOffsets(std::string_view list) {
  std::vector<int64_t> offsets;
  for (;;) {
    const size_t semi = list.find(';');
    offsets.push_back(ToInt16(std::fabs(NumVal(list.substr(0, semi)))));
    if (semi == std::string_view::npos) return offsets;
    list.remove_prefix(semi + 1);
  }
}

namespace {

ScanResult Failure(std::string message) {
  return ScanResult{false, std::move(message), 1};
}

ScanResult Scanner::Finish(const std::string& source_name,
                           const std::string& output_name) {
  if (too_long_ >= 0) {
    out_.Flush();
    return Failure("ERROR! Field Text Too Long in Routine Entry " +
                   std::to_string(too_long_) + "\n");
  }
  // A read that the stop broke off is no failure.
  if (reader_.Failed() && *stop_ == 0) {
    out_.Flush();  // the records written before stay written
    return Failure("ERROR! Reading Source File: '" + source_name + "'\n" +
                   std::strerror(reader_.Error()) + "\n");
  }
  if (!out_.Flush()) {
    return Failure("ERROR! Writing Output File: '" + output_name + "'\n" +
                   std::strerror(out_.Error()) + "\n");
  }
  return ScanResult{};
}

}  // namespace

ScanResult RunScan(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name, const ProgressHook& progress,
                   size_t max_text, int64_t max_steps,
                   const ScanTrace* trace,
                   const std::atomic<int>* stop, ScanPart* part) {
  Scanner scanner(prog, settings, source, out, lookups, progress, max_text,
                  max_steps, trace, stop, part);
  scanner.Scan();
  ScanResult result = scanner.Finish(source_name, output_name);
  result.cut_short = scanner.CutShort();
  return result;
}

ScanResult ScanLog(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name, const ProgressHook& progress,
                   const ScanLimits& limits, const ScanTrace* trace) {
  return RunScan(prog, settings, source, out, lookups, source_name, output_name,
                 progress, limits.max_text, limits.max_steps, trace,
                 limits.stop);
}

}  // namespace lorvex
