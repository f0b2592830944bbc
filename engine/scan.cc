// ScanLog: one pass of the routine over every current line, in one loop
// with one switch over the entry codes.
#include "engine/scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/fast_scan.h"
#include "engine/options.h"
#include "engine/reader.h"
#include "engine/record.h"
#include "engine/window.h"
#include "extract/extract.h"
#include "model/text.h"

namespace lorvex {
namespace {

bool IsTruthEntry(FuncNum f) { return HasFact(f, fact::kTruth); }

bool Decides(FuncNum f, bool for_success) {
  return HasFact(f, for_success ? fact::kDecidesOn : fact::kDecidesNo);
}

class Scanner {
 public:
  Scanner(const Program& prog, Settings& settings, ByteSource& source,
          Output& out, LookupFiles& lookups, const ProgressHook& progress,
          size_t max_text, bool allow_fast, int64_t max_steps);

  void Scan();
  ScanResult Finish(const std::string& source_name,
                    const std::string& output_name);
  // The step bound ended the scan.
  bool CutShort() const { return max_steps_ > 0 && steps_ > max_steps_; }

 private:
  const LineText& Line() const { return window_.Current(); }
  bool Halted() const {
    return too_long_ >= 0 || reader_.Failed() || out_.Failed();
  }
  std::string_view OpText(int64_t i, int k) const;
  std::string_view OpUpper(int64_t i, int k) const;
  int64_t Search(const LineText& line, int64_t start, int64_t i) const;
  // Counts a step (a pass, a backward jump, an UNTL repetition); true once
  // there have been more than max_steps_ of them. Never with no bound.
  bool OverBudget() { return max_steps_ > 0 && ++steps_ > max_steps_; }

  int64_t Guard(int64_t i, bool success, bool jumps, int64_t last);
  bool LookBack(int64_t i, bool for_success) const;
  void FindSkip(int64_t i, bool is_find);
  bool Until(int64_t i);
  int64_t UntilEnd(int64_t i);
  void BlockEnd(int64_t i, bool& flag, bool& other);
  void Rend(int64_t i);
  void Conc(int64_t i);
  void WriteRecord(int64_t first, int64_t last);

  const Program& prog_;
  const bool allow_fast_;
  Settings& settings_;
  Output& out_;
  const ProgressHook progress_;
  const size_t max_text_;
  const int64_t max_steps_;
  int64_t steps_ = 0;
  SourceReader reader_;
  LineWindow window_;
  std::vector<std::string> last_str_;  // LastStr
  Frame frame_;                        // ScanPos and LastEnd live here
  RecordWriter writer_;
  // Per entry: the nearest earlier entry of the kind it pairs with (EEND
  // with EEND, FEND with FEND, UEND with UNTL), and the nearest earlier
  // entry that decides a success-seeking and a failure-seeking look-back
  // guard; -1 for none.
  std::vector<int64_t> pair_;
  std::vector<int64_t> decider_on_;
  std::vector<int64_t> decider_no_;
  std::vector<std::vector<int64_t>> conc_;  // per CONC entry: its offsets
  bool each_ = false;                       // EachFlag
  bool find_ = false;                       // FindFlag
  bool until_ = false;                      // UntilFlag
  int64_t too_long_ = -1;
};

Scanner::Scanner(const Program& prog, Settings& settings, ByteSource& source,
                 Output& out, LookupFiles& lookups,
                 const ProgressHook& progress, size_t max_text, bool allow_fast,
                 int64_t max_steps)
    : prog_(prog),
      allow_fast_(allow_fast),
      settings_(settings),
      out_(out),
      progress_(progress),
      max_text_(max_text),
      max_steps_(max_steps),
      reader_(source, settings, &out, &progress_),
      window_(prog, reader_, settings),
      last_str_(static_cast<size_t>(prog.RecCount()) + 1),
      frame_{prog, settings, last_str_},
      writer_(prog, settings, last_str_, lookups, out, max_text) {
  const int64_t n = prog.RecCount();
  pair_.assign(static_cast<size_t>(n), -1);
  decider_on_.assign(static_cast<size_t>(n), -1);
  decider_no_.assign(static_cast<size_t>(n), -1);
  int64_t eend = -1, fend = -1, untl = -1, on = -1, no = -1;
  for (int64_t i = 0; i < n; ++i) {
    const FuncNum f = prog.Func(i);
    decider_on_[i] = on;
    decider_no_[i] = no;
    if (f == FuncNum::Eend) pair_[i] = eend, eend = i;
    if (f == FuncNum::Fend) pair_[i] = fend, fend = i;
    if (f == FuncNum::Uend) pair_[i] = untl;
    if (f == FuncNum::Untl) untl = i;
    if (Decides(f, true)) on = i;
    if (Decides(f, false)) no = i;
  }
  // The back-offsets of each CONC list, read once: an item's number, sign
  // dropped.
  conc_.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    if (prog.Func(i) == FuncNum::Conc) {
      conc_[static_cast<size_t>(i)] = ConcOffsets(OpText(i, 1));
    }
  }
}

std::string_view Scanner::OpText(int64_t i, int k) const {
  const int32_t r = prog_.Op(i, k);
  if (r < 0 || r >= static_cast<int64_t>(prog_.ParamStr.size())) return {};
  return prog_.ParamStr[static_cast<size_t>(r)];
}

std::string_view Scanner::OpUpper(int64_t i, int k) const {
  const int32_t r = prog_.Op(i, k);
  if (r < 0 || r >= static_cast<int64_t>(prog_.ParamUpper.size())) return {};
  return prog_.ParamUpper[static_cast<size_t>(r)];
}

// Searches line for the text of Op1 of entry i with the case rule.
int64_t Scanner::Search(const LineText& line, int64_t start, int64_t i) const {
  return SearchLine(line, start, OpText(i, 1), OpUpper(i, 1),
                    settings_.CaseSensitive);
}

void Scanner::Scan() {
  if (allow_fast_ && FastScan::Fits(prog_)) {
    FastScan fast(prog_, settings_, reader_, window_, writer_, frame_,
                  last_str_, out_, max_text_);
    fast.Run();
    if (fast.TooLongEntry() >= 0) too_long_ = fast.TooLongEntry();
    return;
  }
  window_.Start();
  while (window_.PassRemains()) {
    if (OverBudget()) return;
    window_.NextPassLine();
    window_.MarkPass();
    each_ = find_ = until_ = false;
    const int64_t last = prog_.RecCount() - 1;
    int64_t i = 0;
    while (i <= last) {
      if (Halted()) return;
      int64_t next = i + 1;
      switch (prog_.Func(i)) {
        case FuncNum::Conc:
          Conc(i);
          break;
        case FuncNum::Aftr:
          CmndAftr(frame_, i, Line());
          break;
        case FuncNum::Bfor:
          CmndBfor(frame_, i, Line());
          break;
        case FuncNum::Each:
          if (CmndEach(frame_, i, Line())) each_ = true;
          break;
        case FuncNum::From:
          CmndFrom(frame_, i, Line());
          break;
        case FuncNum::Last:
          CmndLast(frame_, i, Line());
          break;
        case FuncNum::Line:
          CmndLine(frame_, i, Line());
          break;
        case FuncNum::Mstr:
          CmndMstr(frame_, i, Line());
          break;
        case FuncNum::Upto:
          CmndUpto(frame_, i, Line());
          break;
        case FuncNum::Onup:
          CmndOnUp(frame_, i, Line());
          break;
        case FuncNum::Next:
          CmndNext(frame_, i, window_);
          break;
        case FuncNum::Prev:
          CmndPrev(frame_, i, window_);
          break;
        case FuncNum::Xist:
          CmndXist(frame_, i, window_);
          break;
        case FuncNum::Home:
        case FuncNum::Lend:
        case FuncNum::Lnlt:
        case FuncNum::Lnrt:
          frame_.ScanPos =
              MovedScanPos(prog_.Func(i), frame_.ScanPos, prog_.Op(i, 1));
          break;
        case FuncNum::Linc:
          window_.NextLine();
          break;
        case FuncNum::Ldec:
          window_.StepBack();
          break;
        case FuncNum::True:
          last_str_[i].assign(settings_.XistTrueText);
          break;
        case FuncNum::Fals:
          last_str_[i].assign(settings_.XistFalseText);
          break;
        case FuncNum::Opts:
          ApplyOpts(prog_, i, settings_);
          break;
        case FuncNum::Onea:
          next = Guard(i, each_, true, last);
          break;
        case FuncNum::Onfi:
          next = Guard(i, find_, true, last);
          break;
        case FuncNum::Onun:
          next = Guard(i, until_, true, last);
          break;
        case FuncNum::Noea:
          next = Guard(i, !each_, true, last);
          break;
        case FuncNum::Nofi:
          next = Guard(i, !find_, true, last);
          break;
        case FuncNum::Noun:
          next = Guard(i, !until_, true, last);
          break;
        case FuncNum::Ongo:
          next = Guard(i, LookBack(i, true), true, last);
          break;
        case FuncNum::Onst:
          next = Guard(i, LookBack(i, true), false, last);
          break;
        case FuncNum::Nogo:
          next = Guard(i, LookBack(i, false), true, last);
          break;
        case FuncNum::Nost:
          next = Guard(i, LookBack(i, false), false, last);
          break;
        case FuncNum::Untl:
          if (!Until(i)) return;  // an empty line without the text ends all
          break;
        case FuncNum::Uend:
          next = UntilEnd(i);
          break;
        case FuncNum::Skip:
          FindSkip(i, false);
          break;
        case FuncNum::Find:
          FindSkip(i, true);
          break;
        case FuncNum::Rend:
          Rend(i);
          break;
        case FuncNum::Fend:
          BlockEnd(i, find_, each_);
          break;
        case FuncNum::Eend:
          BlockEnd(i, each_, find_);
          break;
        case FuncNum::Date:
        case FuncNum::Ignr:
        case FuncNum::Lkup:
        case FuncNum::Slct:
        case FuncNum::Valu:
        case FuncNum::Apnd:
        case FuncNum::Frst:
          break;  // read by the formatter when a record is written
        default:
          break;  // no command
      }
      i = next;
    }
    if (Halted()) return;
  }
}

// A guard's outcome becomes its text; success jumps by Op1 when the guard
// jumps at all. A target outside the routine ends the pass.
int64_t Scanner::Guard(int64_t i, bool success, bool jumps, int64_t last) {
  last_str_[i].assign(success ? settings_.XistTrueText
                              : settings_.XistFalseText);
  const int64_t offset = prog_.Op(i, 1);
  if (!success || !jumps || offset == 0) return i + 1;
  const int64_t target = i + offset;
  if (target < i && OverBudget()) return last + 1;
  return target < 0 || target > last ? last + 1 : target;
}

// The nearest earlier entry that decides for the guard kind; none fails.
bool Scanner::LookBack(int64_t i, bool for_success) const {
  const int64_t j = for_success ? decider_on_[i] : decider_no_[i];
  if (j < 0) return false;
  const FuncNum f = prog_.Func(j);
  const std::string& text = last_str_[j];
  if (f == FuncNum::True || f == FuncNum::Fals) return true;
  if (IsTruthEntry(f)) {
    return text ==
           (for_success ? settings_.XistTrueText : settings_.XistFalseText);
  }
  return for_success ? !text.empty() : text.empty();
}

// FIND and SKIP: count Op2 occurrences of Op1, overlapping ones too, from
// column 1 of the current line and of the following lines as needed.
void Scanner::FindSkip(int64_t i, bool is_find) {
  const int64_t count = prog_.Op(i, 2);
  int64_t found = 0;
  if (count > 0) {
    for (;;) {
      for (int64_t p = 1; p > 0 && count > found;) {
        p = Search(Line(), p, i);
        if (p > 0) ++p, ++found;
      }
      if (found >= count || !window_.LineRemains()) break;
      // Lines without the text add nothing to the count: the reader may
      // pass over them in its buffer.
      if (settings_.CaseSensitive != 0) {
        window_.SkipLinesWithout(OpText(i, 1), false);
      } else {
        window_.SkipLinesWithout(OpUpper(i, 1), true);
      }
      window_.NextLine();
    }
  }
  if (is_find && found == count) find_ = true;
}

// UNTL: false when the scan ends here.
bool Scanner::Until(int64_t i) {
  until_ = true;
  if (Search(Line(), 1, i) > 0) {
    until_ = false;
    return true;
  }
  return Line().Length() != 0;
}

// UEND: while the UNTL text is missing, one record per repetition, and the
// loop runs again from its UNTL on the next line.
int64_t Scanner::UntilEnd(int64_t i) {
  const int64_t k = pair_[i];
  if (!until_ || k < 0) return i + 1;
  WriteRecord(k, i);
  window_.NextLine();
  return OverBudget() ? prog_.RecCount() : k;
}

// EEND and FEND: with an earlier block end of the same kind, the entries
// since it form the record and only this block's flag clears; without one,
// the record starts at entry 0 and both flags clear.
void Scanner::BlockEnd(int64_t i, bool& flag, bool& other) {
  if (!flag) return;
  const int64_t k = pair_[i];
  if (k >= 0) {
    WriteRecord(k, i - 1);
    flag = false;
    return;
  }
  WriteRecord(0, i - 1);
  flag = false;
  other = false;
}

void Scanner::Rend(int64_t i) {
  if (find_ || each_) WriteRecord(0, i - 1);
  each_ = find_ = false;
}

// CONC: the texts of the entries the ";" list names by back-offset, joined.
// An empty item (offset 0) appends the text built so far.
void Scanner::Conc(int64_t i) {
  std::string& text = last_str_[i];
  text.clear();
  for (const int64_t k : conc_[static_cast<size_t>(i)]) {
    const int64_t from = i - k;
    if (from >= 0) {
      const size_t add = last_str_[from].size();
      if (text.size() + add > max_text_) {
        too_long_ = i;
        return;
      }
      if (from == i) {
        text.append(text);  // doubles the text built so far
      } else {
        text.append(last_str_[from]);
      }
    }
  }
}

void Scanner::WriteRecord(int64_t first, int64_t last) {
  if (!writer_.Write(first, last)) too_long_ = writer_.TooLongEntry();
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
  if (reader_.Failed()) {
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
                   size_t max_text, bool allow_fast, int64_t max_steps) {
  Scanner scanner(prog, settings, source, out, lookups, progress, max_text,
                  allow_fast, max_steps);
  scanner.Scan();
  ScanResult result = scanner.Finish(source_name, output_name);
  result.cut_short = scanner.CutShort();
  return result;
}

ScanResult ScanLog(const Program& prog, Settings& settings, ByteSource& source,
                   Output& out, LookupFiles& lookups,
                   const std::string& source_name,
                   const std::string& output_name,
                   const ProgressHook& progress, const ScanLimits& limits) {
  return RunScan(prog, settings, source, out, lookups, source_name, output_name,
                 progress, limits.max_text, true, limits.max_steps);
}

}  // namespace lorvex
