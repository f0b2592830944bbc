// The record layout of a routine: for a record of entries first..last, its
// fields in order, what feeds each (a capture; a converting entry and the
// entry it reads; a group and its members, which are captures, converting
// entries or groups themselves) and the names that head it (the header
// line's name, the JSON key). Entries an IGNR covers, and entries that are
// no field, feed nothing. Worked out from the routine alone, once per range;
// the formatter, every output format's writer, the header line and the
// JSON keys all read it, so names and values always stay aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/program.h"
#include "model/walk.h"

namespace lorvex {

class RecordLayout {
 public:
  enum class Kind : uint8_t {
    kNone,        // no entry of the range is left: one empty field
    kCapture,     // a field command: its own text
    kConverting,  // DATE, LKUP, SLCT, VALU: the text of entry `in` converted
    kFirst,       // FRST: the first of its members not empty once trimmed
    kAppend,      // APND: its members trimmed and joined
  };
  // A field, or a member of a group.
  struct Part {
    Kind kind = Kind::kNone;
    // A group whose members are the one or more entries right after it,
    // all of them captures.
    bool plain = false;
    int64_t at = -1;   // the entry that gives it; -1 for kNone
    int64_t in = -1;   // kConverting: the entry it reads, -1 past the routine
    int64_t next = 0;  // where the walk goes on: past every entry it takes
    size_t begin = 0;  // a group: its members are members[begin, end)
    size_t end = 0;
  };
  // The fields of one record: always one at least.
  struct Record {
    int64_t first = 0;
    int64_t last = 0;
    std::vector<Part> fields;
    std::vector<Part> members;            // of the groups, however deep
    std::vector<std::string_view> names;  // by field: its name, "" for none
    // By field: the JSON key, its name or "field" and its 1-based position,
    // with the lowest free suffix _2, _3, ... when the record has it already.
    // Empty unless the record came from Keyed.
    std::vector<std::string> keys;
    // Every field is a capture, a converting entry or a plain group.
    bool plain = false;
    // One past the last field whose text may pass the size limit and so
    // stop the record (an APND, or a group holding one); 0 for none.
    size_t stoppable_end = 0;

    std::span<const Part> Members(const Part& group) const {
      return std::span<const Part>(members).subspan(group.begin,
                                                    group.end - group.begin);
    }
    // No field after field k can stop the record.
    bool NothingStopsAfter(size_t k) const { return k + 1 >= stoppable_end; }
  };

  // prog must outlive the layout.
  explicit RecordLayout(const Program& prog);

  // The record of entries first..last (last may lie below first: one empty
  // field). Made at the first call for the range and kept, as a routine has
  // a few ranges; valid until the next call.
  const Record& Of(int64_t first, int64_t last) {
    if (latest_ != nullptr && latest_->first == first &&
        latest_->last == last) {
      return *latest_;
    }
    return Find(first, last);
  }
  // The same record with its JSON keys, made at the first call and kept.
  const Record& Keyed(int64_t first, int64_t last);
  // The first field alone of entries cursor..last, not kept and without a
  // key: for a reader that takes a range one field at a time.
  Record First(int64_t cursor, int64_t last) const;

 private:
  Record Make(int64_t first, int64_t last, bool whole) const;
  Record& Find(int64_t first, int64_t last);

  const Program& prog_;
  FieldWalk walk_;
  std::map<std::pair<int64_t, int64_t>, Record> kept_;  // by first, last
  Record* latest_ = nullptr;
  size_t kept_parts_ = 0;
};

}  // namespace lorvex
