// The rule: a pass may read nothing that an earlier pass left, but for the
// columns (ScanPos, LastEnd), which the scan in parts carries over itself.
// A pass leaves the entries' texts, the columns, the settings (OPTS), where
// the next pass starts (the lines it read on to or stepped back over) and
// what the lookup files hold. So a routine splits when:
//  - no command carries state by what it is: LAST, UNTL and UEND, OPTS,
//    LINC and LDEC, LKUP;
//  - at most one FIND or SKIP reads on through lines, counts one occurrence
//    and is the first step (then every pass ends on the next line that holds
//    its text, wherever it began);
//  - no guard jumps back;
//  - on every path through the pass, each text a step reads (a record's
//    fields, a CONC item, a look-back guard's or ONUP's deciding entry) was
//    set earlier in the same pass, or is an EACH's after every path from
//    that EACH on reaches an EEND or REND (which writes a record while its
//    EachFlag stands, and a record empties the EACH again), or the first
//    FEND of a routine that a FIND of one occurrence begins.
#include "engine/split.h"

#include <cstdint>
#include <vector>

#include "engine/scan.h"
#include "engine/trace.h"
#include "model/walk.h"

namespace lorvex {
namespace {

bool IsBlockEnd(FuncNum f) {
  return f == FuncNum::Eend || f == FuncNum::Fend || f == FuncNum::Rend ||
         f == FuncNum::Untl || f == FuncNum::Uend;
}

bool IsGuard(FuncNum f) { return HasFact(f, fact::kControl) && !IsBlockEnd(f); }

bool IsLookBack(FuncNum f) {
  return f == FuncNum::Ongo || f == FuncNum::Onst || f == FuncNum::Nogo ||
         f == FuncNum::Nost;
}

// What is known at a point of the pass on every path that reaches it.
struct Known {
  bool reached = false;
  std::vector<uint8_t> clean;  // per entry: its text does not come from
                               // an earlier pass
  bool pos = false;            // ScanPos was set from this pass's line
  bool end = false;            // LastEnd too
};

void Meet(Known& into, const Known& from) {
  if (!from.reached) return;
  if (!into.reached) {
    into = from;
    return;
  }
  for (size_t j = 0; j < into.clean.size(); ++j) {
    into.clean[j] = into.clean[j] && from.clean[j];
  }
  into.pos = into.pos && from.pos;
  into.end = into.end && from.end;
}

SplitRule No(const Program& prog, int64_t entry, const std::string& what) {
  SplitRule r;
  r.why = EntryLabel(prog, entry) + ": " + what;
  return r;
}

}  // namespace

SplitRule SplitRuleOf(const Program& prog) {
  const int64_t n = prog.RecCount();
  if (n == 0) return SplitRule{true, {}, false};
  // The steps the scan runs, as its plan has them.
  std::vector<int64_t> steps;
  std::vector<int64_t> step_of(static_cast<size_t>(n) + 1);
  for (int64_t i = 0; i < n; ++i) {
    step_of[static_cast<size_t>(i)] = static_cast<int64_t>(steps.size());
    const FuncNum f = prog.Func(i);
    if (f == FuncNum::None) continue;
    if (f == FuncNum::Lkup) {
      return No(prog, i, "a lookup file is read when a record first needs it");
    }
    if (HasFact(f, fact::kFormats)) continue;
    if (f == FuncNum::Skip && prog.Op(i, 2) < 1) continue;
    steps.push_back(i);
  }
  const int64_t end = static_cast<int64_t>(steps.size());
  step_of[static_cast<size_t>(n)] = end;

  // Commands that carry state by what they are, and the line moves.
  for (int64_t k = 0; k < end; ++k) {
    const int64_t i = steps[static_cast<size_t>(k)];
    switch (prog.Func(i)) {
      case FuncNum::Last:
        return No(prog, i, "LAST keeps its text from line to line");
      case FuncNum::Untl:
      case FuncNum::Uend:
        return No(prog, i, "an UNTL loop reads on through lines");
      case FuncNum::Opts:
        return No(prog, i, "OPTS changes the settings for later lines");
      case FuncNum::Linc:
      case FuncNum::Ldec:
        return No(prog, i, "the pass moves to another line");
      case FuncNum::Find:
      case FuncNum::Skip:
        if (prog.Op(i, 2) < 1) break;  // counts nothing: reads no line
        if (prog.Op(i, 2) > 1) {
          return No(prog, i, "counts more than one occurrence across lines");
        }
        if (k != 0) {
          return No(prog, i,
                    "reads on through lines after steps that read the line "
                    "the pass began on");
        }
        break;
      default:
        break;
    }
  }

  // Guard targets as steps; the nearest deciding entries of look-back
  // guards.
  std::vector<int64_t> target(static_cast<size_t>(end), -1);
  std::vector<int64_t> decider(static_cast<size_t>(n), -1);
  {
    int64_t on = -1, no = -1;
    for (int64_t i = 0; i < n; ++i) {
      const FuncNum f = prog.Func(i);
      if (f == FuncNum::Ongo || f == FuncNum::Onst) decider[i] = on;
      if (f == FuncNum::Nogo || f == FuncNum::Nost) decider[i] = no;
      if (HasFact(f, fact::kDecidesOn)) on = i;
      if (HasFact(f, fact::kDecidesNo)) no = i;
    }
  }
  for (int64_t k = 0; k < end; ++k) {
    const int64_t i = steps[static_cast<size_t>(k)];
    const FuncNum f = prog.Func(i);
    if (!IsGuard(f) || f == FuncNum::Onst || f == FuncNum::Nost ||
        prog.Op(i, 1) == 0) {
      continue;
    }
    const int64_t to = i + prog.Op(i, 1);
    if (to < i) return No(prog, i, "the guard jumps back");
    target[static_cast<size_t>(k)] =
        to >= n ? end : step_of[static_cast<size_t>(to)];
  }

  // The steps that write a record whenever an EACH before them set its
  // flag: EEND and REND, and, in a routine whose first step is a FIND of one
  // occurrence, the first FEND when no block end stands between them (the
  // FIND sets FindFlag on every pass but one that ends the source, after
  // which no pass reads anything).
  std::vector<uint8_t> writer(static_cast<size_t>(end), 0);
  {
    const bool find_first = end > 0 && prog.Func(steps[0]) == FuncNum::Find &&
                            prog.Op(steps[0], 2) == 1;
    bool open = find_first;  // FindFlag still stands
    for (int64_t k = 0; k < end; ++k) {
      const FuncNum f = prog.Func(steps[static_cast<size_t>(k)]);
      if (f == FuncNum::Eend || f == FuncNum::Rend) {
        writer[static_cast<size_t>(k)] = 1;
        open = false;
      } else if (f == FuncNum::Fend) {
        writer[static_cast<size_t>(k)] = open;
        open = false;
      }
    }
  }
  // From each step on, every path reaches one of them.
  std::vector<uint8_t> writes(static_cast<size_t>(end) + 1, 0);
  for (int64_t k = end - 1; k >= 0; --k) {
    const int64_t t = target[static_cast<size_t>(k)];
    writes[static_cast<size_t>(k)] =
        writer[static_cast<size_t>(k)] ||
        (writes[static_cast<size_t>(k) + 1] &&
         (t < 0 || writes[static_cast<size_t>(t)]));
  }
  // An EACH's text may stand in for the empty text at the start of a pass
  // when a record follows it on every path.
  std::vector<uint8_t> kept_empty(static_cast<size_t>(n), 0);
  for (int64_t i = 0; i < n; ++i) {
    if (!HasFact(prog.Func(i), fact::kGetsText)) kept_empty[i] = 1;
  }
  for (int64_t k = 0; k < end; ++k) {
    const int64_t i = steps[static_cast<size_t>(k)];
    if (prog.Func(i) == FuncNum::Each) {
      kept_empty[i] = writes[static_cast<size_t>(k) + 1];
    }
  }

  std::vector<Known> at(static_cast<size_t>(end) + 1);
  at[0].reached = true;
  at[0].clean.assign(kept_empty.begin(), kept_empty.end());
  FieldWalk walk(prog);
  SplitRule rule{true, {}, false};
  auto read_column = [&](bool known) {
    if (!known) rule.columns_carry = true;
  };
  for (int64_t k = 0; k < end; ++k) {
    Known cur = at[static_cast<size_t>(k)];
    if (!cur.reached) continue;
    const int64_t i = steps[static_cast<size_t>(k)];
    const FuncNum f = prog.Func(i);
    auto need = [&](int64_t j) -> bool {
      return j < 0 || j >= n || cur.clean[static_cast<size_t>(j)];
    };
    std::string bad;
    auto record = [&](int64_t first, int64_t last) {
      for (int64_t c = first; c <= last && bad.empty();) {
        const FieldWalk::Field fl = walk.Next(c, last);
        if (fl.at < 0) break;
        for (int64_t j = fl.at; j < fl.next && j < n; ++j) {
          if (!need(j)) {
            bad = "a record may take the text " + EntryLabel(prog, j) +
                  " left on an earlier line";
            break;
          }
        }
        c = fl.next;
      }
    };
    switch (f) {
      case FuncNum::Eend:
      case FuncNum::Fend: {
        int64_t first = 0;
        for (int64_t j = i - 1; j >= 0; --j) {
          if (prog.Func(j) == f) {
            first = j;
            break;
          }
        }
        record(first, i - 1);
        break;
      }
      case FuncNum::Rend:
        record(0, i - 1);
        break;
      case FuncNum::Conc:
        for (const int64_t off : ConcOffsets(prog.Text(i, 1))) {
          if (off > 0 && !need(i - off)) {
            bad = "CONC may join a text left on an earlier line";
          }
        }
        break;
      case FuncNum::Onup:
        for (int64_t j = i - 1; j >= 0; --j) {
          const FuncNum d = prog.Func(j);
          if (d == FuncNum::True) break;
          if (d == FuncNum::Xist || d == FuncNum::Conc || d == FuncNum::Onst ||
              d == FuncNum::Nost || IsCaptureCommand(d)) {
            if (!need(j)) bad = "ONUP may be decided by an earlier line";
            break;
          }
        }
        break;
      default:
        if (IsLookBack(f)) {
          const int64_t d = decider[static_cast<size_t>(i)];
          if (d >= 0 && prog.Func(d) != FuncNum::True &&
              prog.Func(d) != FuncNum::Fals && !need(d)) {
            bad = "the guard may be decided by an earlier line";
          }
        }
        break;
    }
    if (!bad.empty()) return No(prog, i, bad);
    // The columns.
    switch (f) {
      case FuncNum::Home:
      case FuncNum::Lend:
        cur.pos = true;
        break;
      case FuncNum::Mstr:
        read_column(cur.pos);
        break;
      case FuncNum::From:
      case FuncNum::Aftr:
      case FuncNum::Bfor:
        read_column(cur.pos);
        cur.end = cur.end && cur.pos;
        break;
      case FuncNum::Upto:
        read_column(cur.end);
        cur.pos = cur.end;
        break;
      case FuncNum::Onup:
        read_column(cur.end);
        cur.pos = cur.pos && cur.end;
        break;
      default:
        break;  // EACH sets both from its line or leaves them
    }
    // The texts this step sets whatever the line holds.
    if (HasFact(f, fact::kSetsEachRun) || IsGuard(f)) {
      cur.clean[static_cast<size_t>(i)] = 1;
    }
    Meet(at[static_cast<size_t>(k) + 1], cur);
    const int64_t t = target[static_cast<size_t>(k)];
    if (t >= 0) Meet(at[static_cast<size_t>(t)], cur);
  }
  return rule;
}

}  // namespace lorvex
