// The record writer: one output record from a range of entries, and the reset
// of the captures after it. Internal to engine/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "engine/engine.h"
#include "format/format.h"
#include "format/walk.h"
#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

// What a capture becomes after a record (the command table's AfterRecord).
using Reset = AfterRecord;
inline Reset ResetTo(FuncNum f) { return CommandOf(f).after; }

class RecordWriter {
 public:
  // Everything passed must outlive the writer; settings is read anew for
  // every record. max_text bounds every text a field builds.
  RecordWriter(const Program& prog, const Settings& settings,
               std::vector<std::string>& last_str, LookupFiles& lookups,
               Output& out, size_t max_text);

  // Writes the record of entries first..last (last may be below first: one
  // empty field) and resets the captures. False, with nothing written, when
  // a field text would pass max_text; TooLongEntry() then names the entry.
  bool Write(int64_t first, int64_t last);
  // The same record when its fields are plain captures (alone, in groups or
  // read by a converting entry) written as CSV, with views[j] as the text
  // of entry j; false, with nothing written, when Write must format it.
  // Fields that lie inside clean are known to need no quoting. The captures
  // are not reset: the caller resets its views, and ResetCaptures resets
  // the entries' texts.
  bool WriteViews(int64_t first, int64_t last,
                  const std::vector<std::string_view>& views,
                  std::string_view clean);
  // Resets the entries' texts as after a record (see ResetTo).
  void ResetCaptures();
  // The entries reset after a record, with what they become.
  const std::vector<std::pair<int64_t, Reset>>& Resets() const {
    return resets_;
  }
  int64_t TooLongEntry() const { return too_long_; }

 private:
  // One step of a record's plan: a plain capture, a converting entry, or a
  // FRST or another group of plain captures at entry `at`; cursor is where the
  // formatter's walk would stand before it.
  struct ConvertedFields;
  struct Step {
    enum Kind : uint8_t { kCapture, kConverting, kFirst, kGroup } kind;
    int64_t at;
    int64_t cursor;
    // A converting entry: the entry it reads (-1 for none), and its reader
    // or its kept fields when it has one.
    int64_t in = -1;
    DateReader* date = nullptr;
    ConvertedFields* cache = nullptr;
  };
  struct Plan {
    int64_t first = 0;
    int64_t last = 0;
    std::vector<Step> steps;
    int64_t rest = 0;    // where the formatter's walk goes on after the steps
    bool plain = false;  // the steps are the whole record
  };
  Plan MakePlan(int64_t first, int64_t last) const;
  const Plan& PlanFor(int64_t first, int64_t last);

  void AddJsonKey(int64_t at, int64_t position);
  void PutJsonText(std::string_view text);
  bool HasPlainMembers(int64_t i) const;
  bool PlainGroup(int64_t i);
  bool NothingCanFail(int64_t from, int64_t last) const;

  const Program& prog_;
  const Settings& settings_;
  std::vector<std::string>& last_str_;
  LookupFiles& lookups_;
  Output& out_;
  size_t max_text_;
  FieldWalk walk_;  // which entries give which field, and its name
  int64_t too_long_ = -1;
  std::string record_;   // reused for every record
  RecordBuf fast_;       // a CSV record of planned steps
  std::string group_;    // a group's value, reused
  std::string scratch_;  // a converted value, reused
  // The captures reset after each record, with what they become.
  std::vector<std::pair<int64_t, Reset>> resets_;
  // Plans of the record ranges met so far (a routine has a few).
  std::deque<Plan> plans_;
  const Plan* plan_ = nullptr;
  // Per LKUP, SLCT and VALU entry: the CSV fields it gave lately, by the
  // input text. Such a field depends on its input alone: the entry's
  // operands do not change during a run, and a lookup file is read once, at
  // its first use.
  // Slots by the top nine bits of a hash of the input: a few hundred inputs
  // seldom meet in one (with 256 slots, 6% of the formatting job's lookups
  // missed).
  static constexpr size_t kConvertedSlots = 512;
  // Inputs and fields longer than these are not kept: a slot holds both in
  // one cache line.
  static constexpr size_t kConvertedInput = 30;
  static constexpr size_t kConvertedField = 32;
  struct alignas(64) Converted {
    uint8_t in_size = kUnused;
    uint8_t csv_size = 0;
    char in[kConvertedInput] = {};
    char csv[kConvertedField] = {};
    static constexpr uint8_t kUnused = 0xFF;
  };
  struct ConvertedFields {
    char quote = 0;  // the quote mark the fields were written with
    std::vector<Converted> slots;
  };
  std::vector<std::unique_ptr<ConvertedFields>> converted_;  // by entry
  // Per DATE entry: a reader of its pattern, which remembers the last text.
  std::vector<std::unique_ptr<DateReader>> dates_;  // by entry

  std::string key_;
  std::unordered_set<std::string> used_keys_;
  std::unordered_map<std::string, int64_t> next_suffix_;
};

// The encoding step of FormatField: 1 is C-style escaping, any other value
// leaves the text as it is.
std::string EncodeField(std::string text, int16_t encode_format);

// Appends text as the inside of a JSON string: escapes for quote, backslash
// and control bytes, valid UTF-8 as it is, other bytes as \u00XX.
void AppendJsonText(std::string& out, std::string_view text);

}  // namespace lorvex
