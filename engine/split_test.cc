/*
 * Checks the split decision on a table of small routines without scanning a source: Build makes
 * each Program and SplitRuleOf judges it from its commands alone. One loop takes the rows in turn
 * and compares the decision, a fragment of the reason and, for a splittable routine, whether the
 * columns carry over. The rows share no state, so their order is free and a new case needs only a
 * new row.
 */
#include "engine/split.h"

#include <gtest/gtest.h>

#include "engine/engine_testing.h"

namespace lorvex {
namespace {

using testing::Build;
using F = FuncNum;

// Rows fill this by position, so the order of the fields matters; columns_carry stands last with a
// default so that rows not concerned with it can leave it out.
struct Case {
  const char* what;
  Program prog;
  bool splittable;
  // The number in the fragment may be that of the entry whose text is stale, not of the one that
  // reads it: in the row where ONEA jumps past the EEND, the reason begins with #3 EEND and the
  // fragment is #1 EACH.
  const char* why;  // a part of the reason ("" when splittable)
  bool columns_carry = false;
};

TEST(SplitRule, RoutinesAndTheirDecisions) {
  // Neighbouring rows often differ in one point that turns the answer. NOGO 5 at index 3 of six
  // entries aims at 8, past the end, so no record follows the jump; NOGO 2 aims at 5, the FEND,
  // which would take the text of the MSTR at index 4 although it did not run. Likewise the first
  // FEND after an opening FIND counts as writing what an EACH caught, but not once a REND stands
  // between them, nor when a SKIP opens the routine.
  const Case cases[] = {
      {"the damage job: its UPTO may read a LastEnd of an earlier line when "
       "no FROM finds its start marker",
       Build({{F::Find, {"points of damage", 1}},
              {F::Home},
              {F::Lnrt, {-1}},
              {F::From, {-1, "[", "]", "Time"}},
              {F::From, {-1, "] ", " hit", "Attacker"}},
              {F::Frst, {2, -1, -1, "Target"}},
              {F::From, {-1, " hits ", " for "}},
              {F::From, {-1, " hit ", " for "}},
              {F::Upto, {-1, -1, " points", "Damage"}},
              {F::Fend}}),
       true, "", true},
      {"EACH captures written at every EEND",
       Build({{F::Each, {"dmg", "[", "]"}}, {F::Eend}}), true, ""},
      {"EACH then a FROM from the column the EACH may not set",
       Build({{F::Each, {"dmg", "[", "]"}},
              {F::From, {-1, "] ", " hit"}},
              {F::Eend}}),
       true, "", true},
      {"captures from columns set on the line, window reads",
       Build({{F::Home},
              {F::From, {-1, "a", "b"}},
              {F::Mstr, {-1, 1, 3}},
              {F::Next, {2, "x", "y"}},
              {F::Prev, {3, "x", "y"}},
              {F::Xist, {"z", -2, 5}},
              {F::Rend}}),
       true, ""},
      {"a guard ends the pass before the record",
       Build({{F::Find, {"hit", 1}},
              {F::Home},
              {F::From, {-1, "a", "b"}},
              {F::Nogo, {5}},
              {F::Mstr, {-1, 1, 2}},
              {F::Fend}}),
       true, ""},
      {"a guard passes over a capture the record takes",
       Build({{F::Find, {"hit", 1}},
              {F::Home},
              {F::From, {-1, "a", "b"}},
              {F::Nogo, {2}},
              {F::Mstr, {-1, 1, 2}},
              {F::Fend}}),
       false, "#5 MSTR"},
      {"LAST", Build({{F::Last, {"a", "b", "c"}}, {F::Rend}}), false, "LAST"},
      {"FIND counting two", Build({{F::Find, {"a", 2}}, {F::Fend}}), false,
       "more than one"},
      {"SKIP counting three", Build({{F::Skip, {"a", 3}}, {F::Fend}}), false,
       "more than one"},
      {"a FIND after a capture",
       Build({{F::Mstr, {-1, 1, 2}}, {F::Find, {"a", 1}}, {F::Fend}}), false,
       "reads on"},
      {"two FIND blocks in sequence",
       Build({{F::Find, {"a", 1}}, {F::Fend}, {F::Find, {"b", 1}}, {F::Fend}}),
       false, "#3 FIND"},
      {"a SKIP counting nothing is no step",
       Build({{F::Skip, {"a", 0}}, {F::Find, {"b", 1}}, {F::Fend}}), true, ""},
      {"UNTL loop",
       Build({{F::Untl, {"end"}}, {F::Mstr, {-1, 1, 2}}, {F::Uend}}), false,
       "UNTL"},
      {"OPTS", Build({{F::Opts, {"C", -1, "1"}}, {F::Rend}}), false, "OPTS"},
      {"LINC", Build({{F::Linc}, {F::Rend}}), false, "another line"},
      {"LDEC", Build({{F::Ldec}, {F::Rend}}), false, "another line"},
      {"LINE keeps its text on a line without it",
       Build({{F::Each, {"a", "b", "c"}}, {F::Line, {"x"}}, {F::Eend}}), false,
       "#2 LINE"},
      {"an EACH after the last EEND keeps a text no record takes",
       Build(
           {{F::Each, {"a", "b", "c"}}, {F::Eend}, {F::Each, {"x", "y", "z"}}}),
       true, ""},
      {"EACH captures in a FIND block",
       Build({{F::Find, {"dmg", 1}},
              {F::Each, {"dmg", "[", "]"}},
              {F::Each, {"hit", "a", "b"}},
              {F::Fend}}),
       true, ""},
      {"EACH captures in a FIND block after a REND",
       Build({{F::Find, {"dmg", 1}},
              {F::Rend},
              {F::Each, {"hit", "a", "b"}},
              {F::Fend}}),
       false, "#3 EACH"},
      {"EACH captures in a SKIP block",
       Build({{F::Skip, {"dmg", 1}},
              {F::Each, {"hit", "a", "b"}},
              {F::Fend}}),
       false, "#2 EACH"},
      {"a path from an EACH jumps past its EEND",
       Build({{F::Each, {"x", "y", "z"}},
              {F::Onea, {2}},
              {F::Eend},
              {F::Mstr, {-1, 1, 2}}}),
       false, "#1 EACH"},
      {"a guard jumps back",
       Build({{F::Mstr, {-1, 1, 2}}, {F::Ongo, {-1}}, {F::Rend}}), false,
       "jumps back"},
      {"CONC of a text set on the line",
       Build({{F::Each, {"a", "b", "c"}}, {F::Conc, {"1;0"}}, {F::Eend}}), true,
       ""},
      {"CONC of a LINE's text",
       Build({{F::Line, {"a"}},
              {F::Conc, {"1"}},
              {F::Each, {"b", "c", "d"}},
              {F::Eend}}),
       false, "CONC"},
      {"ONGO decided by a LINE",
       Build({{F::Line, {"a"}},
              {F::Ongo, {2}},
              {F::Each, {"b", "c", "d"}},
              {F::Eend}}),
       false, "#2 ONGO"},
      {"UPTO after HOME reads a LastEnd of an earlier line",
       Build({{F::Home}, {F::Upto, {-1, -1, "x"}}, {F::Rend}}), true, "", true},
      {"LKUP",
       Build({{F::Lkup, {1, 1, "f.csv"}}, {F::Mstr, {-1, 1, 2}}, {F::Rend}}),
       false, "lookup"},
  };
  for (const Case& c : cases) {
    const SplitRule r = SplitRuleOf(c.prog);
    // EXPECT lets the later rows run after a failure, and the printed reason shows which rule
    // refused a row that should split.
    EXPECT_EQ(r.splittable, c.splittable) << c.what << ": " << r.why;
    EXPECT_NE(r.why.find(c.why), std::string::npos) << c.what << ": " << r.why;
    // An empty fragment is found in every string, so for these rows the check above proves nothing
    // and the reason itself must be empty.
    if (c.splittable) {
      EXPECT_TRUE(r.why.empty()) << c.what;
      // Compared only here, since a refusal leaves columns_carry false whatever was read before
      // it. HOME then UPTO gives true: HOME sets ScanPos but not LastEnd, which UPTO reads.
      EXPECT_EQ(r.columns_carry, c.columns_carry) << c.what;
    }
  }
}

}  // namespace
}  // namespace lorvex
