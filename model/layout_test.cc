#include "model/layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/model_testing.h"

namespace lorvex {
namespace {

using F = FuncNum;
using Kind = RecordLayout::Kind;

using testing::Line;
Program Build(const std::vector<Line>& lines) {
  return testing::BuildNamed(lines);
}

// A part as "C3" (capture), "V3<4" (converting entry 3 reading entry 4),
// "F3[...]" / "A3[...]" (FRST / APND and its members; * when plain) or "-"
// (no entry left); a field's name after a colon.
std::string Show(const RecordLayout::Record& r, const RecordLayout::Part& p) {
  switch (p.kind) {
    case Kind::kNone:
      return "-";
    case Kind::kCapture:
      return "C" + std::to_string(p.at);
    case Kind::kConverting:
      return "V" + std::to_string(p.at) + "<" + std::to_string(p.in);
    case Kind::kFirst:
    case Kind::kAppend:
      break;
  }
  std::string s = (p.kind == Kind::kFirst ? "F" : "A") + std::to_string(p.at) +
                  (p.plain ? "*[" : "[");
  for (const RecordLayout::Part& m : r.Members(p)) {
    if (s.back() != '[') s += ' ';
    s += Show(r, m);
  }
  return s + "]";
}

std::string Dump(const RecordLayout::Record& r) {
  std::string s;
  for (size_t k = 0; k < r.fields.size(); ++k) {
    if (k > 0) s += ' ';
    s += Show(r, r.fields[k]);
    if (!r.names[k].empty()) s += ":" + std::string(r.names[k]);
  }
  s += r.plain ? " | plain" : " |";
  if (r.stoppable_end > 0) s += " stops " + std::to_string(r.stoppable_end);
  return s;
}

TEST(RecordLayoutTest, FieldsAndWhatFeedsThem) {
  struct {
    std::vector<Line> routine;
    int64_t first, last;
    std::string want;
  } cases[] = {
      // The damage job: a FRST of two captures among captures.
      {{{F::Find}, {F::Home}, {F::Lnrt}, {F::From, -1, "Time"}, {F::From},
        {F::Frst, 2, "Target"}, {F::From}, {F::From}, {F::Upto, -1, "D"},
        {F::Fend}},
       0, 8, "C3:Time C4 F5*[C6 C7]:Target C8:D | plain"},
      // Converting entries read the entry after them, which gives no field
      // of its own; the field command after one names it.
      {{{F::Date, 1}, {F::From, -1, "T"}, {F::Lkup, 2, "Class"}, {F::Conc},
        {F::Slct, 1}},
       0, 4, "V0<1:T V2<3:Class V4<-1 | plain"},
      // IGNR covers its count, and a group takes what its members take,
      // past its own count.
      {{{F::Ignr, 2}, {F::From}, {F::Apnd, 1}, {F::Apnd, 1}, {F::Date, 1},
        {F::From, -1, "Y"}, {F::Upto}},
       0, 6, "A3[V4<5]:Y C6 | stops 1"},
      {{{F::Apnd, 1}, {F::Frst, 2}, {F::From, -1, "A"}, {F::From},
        {F::Upto}},
       0, 4, "A0[F1*[C2 C3]]:A C4 | stops 1"},
      {{{F::Frst, 1}, {F::Ignr, 2}, {F::From}, {F::From}, {F::Upto}},
       0, 4, "F0[] C4 |"},
      {{{F::Frst, 2}, {F::From}, {F::Apnd, 1}, {F::From}, {F::Upto}},
       0, 4, "F0[C1 A2*[C3]] C4 | stops 1"},
      // Groups without members, or with members past the routine.
      {{{F::Frst, 0}, {F::From}}, 0, 1, "F0[] C1 |"},
      {{{F::From}, {F::Apnd, 3}}, 0, 1, "C0 A1[] | stops 2"},
      // Entries after the last field give an empty one; a range below its
      // first entry is one empty field.
      {{{F::From}, {F::Home}}, 0, 1, "C0 - |"},
      {{{F::From}}, 1, 0, "- |"},
      {{{F::Home}, {F::From}, {F::Upto}}, 2, 2, "C2 | plain"},
  };
  for (const auto& c : cases) {
    const Program prog = Build(c.routine);
    RecordLayout layout(prog);
    EXPECT_EQ(Dump(layout.Of(c.first, c.last)), c.want) << c.want;
  }
}

// Random routines of groups, IGNR, converting entries, captures and
// others: whatever the range, an entry feeds one part of a record at most,
// however groups nest and overlap, so a record's layout never grows past
// its range.
TEST(RecordLayoutTest, AnEntryFeedsOnePartAtMost) {
  std::mt19937 rng(3);
  auto num = [&](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  const F kinds[] = {F::Apnd, F::Frst, F::Apnd, F::Frst, F::Ignr, F::Date,
                     F::Lkup, F::From, F::Upto, F::Home, F::Conc};
  for (int round = 0; round < 2000; ++round) {
    Program p;
    for (int k = num(0, 40); k > 0; --k) {
      RecDef e;
      e.func = kinds[num(0, std::size(kinds) - 1)];
      e.op[0] = num(0, 9) == 0 ? num(-3, 60) : num(-1, 6);
      p.RecDefs.push_back(e);
    }
    RecordLayout layout(p);
    const int64_t n = p.RecCount();
    const int64_t first = num(0, static_cast<int>(n));
    const int64_t last = num(static_cast<int>(first) - 1, static_cast<int>(n));
    const RecordLayout::Record& r = layout.Of(first, last);
    std::vector<int> fed(static_cast<size_t>(n) + 1, 0);
    auto count = [&](const RecordLayout::Part& part) {
      if (part.at >= 0) ++fed[static_cast<size_t>(part.at)];
      if (part.in >= 0) ++fed[static_cast<size_t>(part.in)];
    };
    for (const RecordLayout::Part& f : r.fields) count(f);
    for (const RecordLayout::Part& m : r.members) count(m);
    for (int64_t j = 0; j < n; ++j) {
      ASSERT_LE(fed[static_cast<size_t>(j)], 1)
          << "round " << round << " entry " << j << " of " << first << ".."
          << last;
    }
  }
}

}  // namespace
}  // namespace lorvex
