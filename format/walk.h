// The field walk of a routine: which entries give which record field and
// how far each field reaches. Decided once per routine and used alike by
// the formatter and the record writer.
#pragma once

#include <cstdint>
#include <vector>

#include "model/program.h"

namespace lorvex {

// A field command gives a field of its own text; a converting entry (DATE,
// LKUP, SLCT, VALU) one from the text of the entry after it, which it takes
// with itself; a group (APND, FRST) one from its members, and it takes
// every entry its members take (a converting member its partner, a group
// member its own members). IGNR takes its count of entries and gives no
// field; every other entry gives none. Negative counts count as 0.
class FieldWalk {
 public:
  explicit FieldWalk(const Program& prog);

  struct Field {
    int64_t at;    // the entry that gives the field, -1 when none is left
    int64_t next;  // where the walk goes on after it
  };
  // The next field at or after cursor, not after last. When none is left:
  // at is -1 and next lies past last.
  Field Next(int64_t cursor, int64_t last) const;

  // Whether an entry of this code gives a field: a field command, a
  // converting entry or a group.
  static bool GivesField(FuncNum f);

 private:
  const Program& prog_;
  // Per entry: where a walk that reaches it goes on (past its field, past
  // what an IGNR takes, else to the next entry).
  std::vector<int64_t> after_;
};

}  // namespace lorvex
