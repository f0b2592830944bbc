// Field values: the value of each field of a record layout, from the
// captures, through the 0x4xx commands (APND, FRST, DATE, LKUP, SLCT,
// VALU); GetDateStr, and DateReader for many texts in a row, read a date by
// a pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout.h"
#include "model/program.h"
#include "model/settings.h"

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
  // equals key_upper (columns cut by NextToken, lines ended by CR LF, CR or
  // LF); "" when that line lacks the column or result_col is below 1;
  // key_upper itself when no line matches, key_col is below 1 or the file
  // cannot be opened. The first call for a file reads it (or warns).
  std::string Lookup(const std::string& file, int64_t result_col,
                     int64_t key_col, const std::string& key_upper);
  // The same result appended to out, for a key in any case (it is
  // upper-cased here).
  void AppendLookup(std::string& out, std::string_view file, int64_t result_col,
                    int64_t key_col, std::string_view key);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct FieldContext {
  const Program& prog;
  const std::vector<std::string>& LastStr;
  LookupFiles& lookups;
  // Set to the entry index when a built text would pass max_text bytes;
  // GetFieldStr then gives the empty text and moves index past last.
  int64_t too_long_entry = -1;
  size_t max_text = size_t{256} << 20;  // 256 MiB
  // When set, the entries' texts as the converting entries read them (in
  // place of LastStr).
  const std::vector<std::string_view>* views = nullptr;
  // The record layout of prog; a caller that reads many fields makes it
  // once. When null, GetFieldStr makes one for the call.
  const RecordLayout* layout = nullptr;
  // The layout DATE writes in (the run's DATEFORMAT).
  DateLayout date_layout = DateLayout::Classic;
};

// The value of field (a field of r, of the routine of ctx) appended to out;
// false when a group's text would pass max_text (too_long_entry then names
// the group). A FRST reads its members only up to the first that is not
// empty once trimmed. Groups may nest as deep as the routine is long: the
// open ones live on a stack of their own, not on the call stack.
bool AppendFieldValue(FieldContext& ctx, const RecordLayout::Record& r,
                      const RecordLayout::Part& field, std::string& out);

// The value of the next output field at or after index and not after last
// (the first field of that range's layout); index moves past the entries
// the field takes. When no field entry is left: the empty text and index
// past last. at (optional) receives the entry that gives the field (-1 for
// none), whose name keys the field.
std::string GetFieldStr(FieldContext& ctx, int64_t& index, int64_t last,
                        int64_t* at = nullptr);

// month/day/year hour:minute:second read out of text by pattern; in the
// ISO layout YYYY-MM-DDTHH:MM:SS, each number code passing over blanks
// before its first digit.
std::string GetDateStr(std::string_view text, std::string_view pattern,
                       DateLayout layout = DateLayout::Classic);

// The same, appended to out.
void AppendDateStr(std::string& out, std::string_view text,
                   std::string_view pattern,
                   DateLayout layout = DateLayout::Classic);

// How GetDateStr reads a pattern: the 0-based offsets of the pattern bytes
// it takes as literals (in pattern order), and whether one of its codes
// reads the year (Y2 or Y4).
struct DatePatternReading {
  std::vector<size_t> literals;
  bool year = false;
};
DatePatternReading ReadDatePattern(std::string_view pattern);

// GetDateStr for one pattern, remembering the last text it read: a text of
// the same size that differs from it only from some byte on is read again
// from the first step of the pattern that looked at that byte.
class DateReader {
 public:
  DateReader(std::string_view pattern, DateLayout layout);
  ~DateReader();
  DateReader(const DateReader&) = delete;
  DateReader& operator=(const DateReader&) = delete;
  std::string_view Pattern() const;
  DateLayout Layout() const;
  // The date of text, as GetDateStr gives it; valid until the next call.
  std::string_view Read(std::string_view text);

 private:
  struct Memo;
  std::unique_ptr<Memo> m_;
};

// Whether entry i converts the entry after it (DATE, LKUP, SLCT, VALU);
// if so, its value (what GetFieldStr gives for it, using entries i and
// i + 1) is appended to out.
bool AppendConverted(FieldContext& ctx, int64_t i, std::string& out);

// VALU: v read in notation (BASIC, C, ASM, else decimal; any letter case);
// fallback is the decimal text of the entry's number operand. A number is
// written as an integer when it is whole and within 64 bits (hex and octal
// values keep their full unsigned size), else as the shortest decimal text
// that reads back as the same value ("1.5", "1e+300").
std::string ValueField(std::string_view v, std::string_view notation,
                       int16_t fallback);

}  // namespace lorvex
