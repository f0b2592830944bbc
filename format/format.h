// Output field formatting: GetFieldStr turns the captures of a record's entry
// range into field values through the 0x4xx commands (APND, FRST, IGNR,
// DATE, LKUP, SLCT, VALU); GetDateStr reads a date by a pattern.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/program.h"

namespace lorvex {

// LKUP files, each read once on first use and kept for the run. The reader
// returns a file's bytes, or nullopt when it cannot be opened; warn receives
// one message per file that cannot be opened.
class LookupFiles {
 public:
  using Reader = std::function<std::optional<std::string>(const std::string&)>;
  using Warn = std::function<void(const std::string&)>;
  LookupFiles(Reader reader, Warn warn);
  ~LookupFiles();
  // Column result_col of the first line whose column key_col, upper-cased,
  // equals key_upper; "" when that line lacks the column; key_upper itself
  // when no line matches or the file cannot be opened.
  std::string Lookup(const std::string& file, int64_t result_col,
                     int64_t key_col, const std::string& key_upper);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct FieldContext {
  const Program& prog;
  const std::vector<std::string>& LastStr;
  LookupFiles& lookups;
  // Set to the entry index when a built text would pass the 256 MiB limit.
  int64_t too_long_entry = -1;
};

// The value of the next output field at or after index and not after last;
// index moves past the entries the field used. When no field entry is left:
// the empty text and index past last. at (optional) receives the entry that
// produced the field (-1 for none), whose name keys the field.
std::string GetFieldStr(FieldContext& ctx, int64_t& index, int64_t last,
                        int64_t* at = nullptr);

// month/day/year hour:minute:second read out of text by pattern.
std::string GetDateStr(std::string_view text, std::string_view pattern);

// VALU: v read in notation (BASIC, C, ASM, else decimal); fallback is the
// decimal text of the entry's number operand.
std::string ValueField(std::string_view v, std::string_view notation,
                       int16_t fallback);

}  // namespace lorvex
