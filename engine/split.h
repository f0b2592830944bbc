// Whether a routine can be scanned in parts (each part of the source by a
// scan of its own, the records written in the source's order) and give the
// bytes of one scan of the whole source; decided from the compiled routine
// alone. When in doubt the answer is no.
#pragma once

#include <string>

#include "model/program.h"

namespace lorvex {

struct SplitRule {
  // Every pass gives the same records whatever the passes before it did,
  // but for ScanPos and LastEnd (see columns_carry).
  bool splittable = false;
  // Why not, in a few words naming the entry (empty when splittable).
  std::string why;
  // Some capture may read a ScanPos or LastEnd that an earlier line left:
  // a part then starts from the columns the part before it ended with (the
  // scan in parts runs the first passes of each part again with them until
  // both runs hold the same columns).
  bool columns_carry = false;
};

SplitRule SplitRuleOf(const Program& prog);

}  // namespace lorvex
