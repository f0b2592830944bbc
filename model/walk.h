// The field walk of a routine: which entries give which record field, how
// far each field reaches and the name that heads it, decided once per
// routine. The record layout (model/layout.h) is made from it, and every
// reader of fields reads that layout.
#pragma once

#include <cstdint>
#include <string_view>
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

  // The name of the field that entry `at` gives ("" for none): a field
  // command's own; a converting entry's next entry's when that is a field
  // command, else its own; a group's own, else (with one member or more)
  // its first member's, by these same rules when that member gives a field.
  std::string_view Name(int64_t at) const;

  // Whether an entry of this code gives a field: a field command, a
  // converting entry or a group.
  static bool GivesField(FuncNum f);

 private:
  const Program& prog_;
  // Per entry: where a walk that reaches it goes on (past its field, past
  // what an IGNR takes, else to the next entry).
  std::vector<int64_t> after_;
  // Per entry: the ParamStr index of the name of its field, -1 for none.
  std::vector<int32_t> name_;
};

}  // namespace lorvex
