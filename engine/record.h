// The record writer: one output record from a range of entries, and the reset
// of the captures after it. The record layout says which fields the range
// has and what feeds each; the writer reads their values and hands them to
// the output encoding of the format in force. Internal to engine/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "engine/engine.h"
#include "format/format.h"
#include "model/layout.h"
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
  using Record = RecordLayout::Record;
  using Part = RecordLayout::Part;
  // The CSV record of r (IsPlainCsv) appended to out, texts[j] being the
  // text of entry j (the captures themselves, or views when views is set);
  // out is the output's pending bytes or a buffer of its own that goes to
  // the output at the end. False, with nothing written, when a text would
  // pass max_text.
  template <typename Texts>
  bool PutCsv(const Record& r, const Texts& texts,
              const std::vector<std::string_view>* views, RecordBuf& out,
              std::string_view clean);
  // PutCsv's rarer fields: a huge capture, and a field whose value only
  // the formatter gives (a group other than a FRST of captures, no entry
  // left); false when its text passes max_text.
  void PutHuge(const Record& r, size_t k, std::string_view before,
               std::string_view text, RecordBuf& out, char quote);
  bool PutValue(const Record& r, const Part& field, std::string_view before,
                const std::vector<std::string_view>* views, RecordBuf& out,
                char quote);
  // The record of r in any other format (or encoding, or quote mark).
  bool PutFormatted(const Record& r);
  // A converting entry's CSV field, kept by its input when it can be.
  void PutConverted(const Part& field, std::string_view in,
                    const std::vector<std::string_view>* views, RecordBuf& out,
                    char quote);
  void PutJsonText(std::string_view text);
  FieldContext Context(const std::vector<std::string_view>* views);

  const Program& prog_;
  const Settings& settings_;
  std::vector<std::string>& last_str_;
  LookupFiles& lookups_;
  Output& out_;
  size_t max_text_;
  RecordLayout layout_;  // the fields of each record range
  int64_t too_long_ = -1;
  std::string record_;   // reused for every record
  RecordBuf csv_;        // a CSV record written from the captures
  std::string scratch_;  // a field's value, reused
  // The captures reset after each record, with what they become.
  std::vector<std::pair<int64_t, Reset>> resets_;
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
    // Empty slots for fields written with quote mark q.
    [[gnu::noinline]] void Clear(char q);
  };
  std::vector<std::unique_ptr<ConvertedFields>> converted_;  // by entry
  // Per DATE entry: a reader of its pattern, which remembers the last text.
  std::vector<std::unique_ptr<DateReader>> dates_;  // by entry
};

}  // namespace lorvex
