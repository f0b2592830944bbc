#include "model/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace lorvex {
namespace {

using F = FuncNum;

// The walk taken entry by entry: a group reads its members one field after
// the other up to its last member, and ends where the last one ends.
FieldWalk::Field PlainNext(const Program& p, int64_t cursor, int64_t last) {
  int64_t i = cursor;
  if (i < 0 && i <= last) i = std::min<int64_t>(0, last + 1);
  while (i <= last) {
    if (i >= p.RecCount()) return {-1, last + 1};
    const F f = p.Func(i);
    const int64_t count = std::max<int64_t>(p.Op(i, 1), 0);
    if (IsFieldCommand(f)) return {i, i + 1};
    if (f == F::Date || f == F::Lkup || f == F::Slct || f == F::Valu) {
      return {i, i + 2};
    }
    if (f == F::Apnd || f == F::Frst) {
      int64_t j = i + 1;
      while (j <= i + count) j = PlainNext(p, j, i + count).next;
      return {i, j};
    }
    i += f == F::Ignr ? count + 1 : 1;
  }
  return {-1, i};
}

TEST(FieldWalkTest, SameAsTheWalkEntryByEntry) {
  // Random routines of groups, IGNR, converting entries, captures and
  // others, nested and overlapping every way, some counts past the end.
  std::mt19937 rng(11);
  auto num = [&](int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
  };
  const F kinds[] = {F::Apnd, F::Frst, F::Apnd, F::Frst, F::Ignr,
                     F::Date, F::Lkup, F::From, F::Upto, F::Home, F::Conc};
  for (int round = 0; round < 3000; ++round) {
    Program p;
    for (int k = num(0, 40); k > 0; --k) {
      RecDef e;
      e.func = kinds[num(0, std::size(kinds) - 1)];
      e.op[0] = num(0, 9) == 0 ? num(-3, 60) : num(-1, 6);
      p.RecDefs.push_back(e);
    }
    const FieldWalk walk(p);
    const int64_t n = p.RecCount();
    for (int64_t cursor = -2; cursor <= n + 2; ++cursor) {
      for (int64_t last = cursor - 1; last <= n + 3; ++last) {
        const FieldWalk::Field want = PlainNext(p, cursor, last);
        const FieldWalk::Field got = walk.Next(cursor, last);
        ASSERT_EQ(got.at, want.at) << "round " << round << " at " << cursor
                                   << ".." << last;
        ASSERT_EQ(got.next, want.next) << "round " << round << " at "
                                       << cursor << ".." << last;
      }
    }
  }
}

}  // namespace
}  // namespace lorvex
