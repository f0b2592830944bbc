// Output encoding: how a field's text is written in each output format (CSV
// quoting, FIXED width, DELIMINATED quoting, CUSTOM as it is, JSON Lines
// escapes), the C-style escapes of /E:1, and the pieces around fields (the
// separator or a JSON member's key, the record's end, the header line).
// Everything here is a function of the text, the settings in force and the
// record layout; which fields a record has, and their values, are worked out
// before; the bytes go to the output writer after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/find.h"
#include "model/layout.h"
#include "model/settings.h"

namespace lorvex {

// The values of OutputFormat.
inline constexpr int16_t kCsvFormat = 0;
inline constexpr int16_t kFixedFormat = 1;
inline constexpr int16_t kDeliminatedFormat = 2;
inline constexpr int16_t kCustomFormat = 3;
inline constexpr int16_t kJsonLinesFormat = 4;

// The encoding step of FormatField: 1 is C-style escaping, any other value
// leaves the text as it is.
std::string EncodeField(std::string text, int16_t encode_format);

// One field as the current OutputFormat writes it (encoding, then CSV
// quoting, FIXED width or DELIMINATED quoting; CUSTOM, JSON Lines and
// unknown formats add nothing). Also used for header names.
std::string FormatField(std::string text, const Settings& settings);

// Appends text as the inside of a JSON string: escapes for quote, backslash
// and control bytes, valid UTF-8 as it is, other bytes as \u00XX.
void AppendJsonText(std::string& out, std::string_view text);

// Where a piece of a huge JSON value that starts at text[from] ends: about
// 64 KiB on, never inside a UTF-8 sequence, so that escaping the pieces one
// by one gives the bytes of one escape of the whole text.
size_t JsonPieceEnd(std::string_view text, size_t from);

// Before field k (0-based) of record r: the separator (none before the
// first field), or in JSON Lines the member's key (r from
// RecordLayout::Keyed) and the quote that opens its value. The record's '{'
// is OpenRecord's.
void OpenRecord(std::string& out, const Settings& settings);
void OpenField(std::string& out, const RecordLayout::Record& r, size_t k,
               const Settings& settings);
// Appends a field's value as FormatField writes it (JSON Lines: escaped),
// then CloseField the quote that ends a JSON value, CloseRecord the
// record's end ("}" LF in JSON Lines, else CR LF).
void AppendFormatted(std::string& out, std::string_view value,
                     const Settings& settings);
void CloseField(std::string& out, const Settings& settings);
void CloseRecord(std::string& out, const Settings& settings);

// The header line over the fields of r: each name through FormatField (an
// empty name writes nothing, not even quote marks), joined by the
// separator, ended by CR LF.
std::string HeaderText(const RecordLayout::Record& r, const Settings& settings);

// CSV with a one-byte quote mark and no encoding, which records of plain
// captures are written in straight from the captures; the bytes are those
// of FormatField.
inline bool IsPlainCsv(const Settings& s) {
  return s.OutputFormat == kCsvFormat && s.EncodeFormat <= 0 &&
         s.QuoteMark.size() == 1;
}

namespace detail {
// The bytes that make a CSV field need quoting with the usual quote mark.
struct CsvSpecials {
  bool byte[256] = {};
  constexpr CsvSpecials() {
    byte[static_cast<unsigned char>(',')] = true;
    byte[static_cast<unsigned char>('"')] = true;
    byte[static_cast<unsigned char>('\r')] = true;
    byte[static_cast<unsigned char>('\n')] = true;
  }
};
inline constexpr CsvSpecials kCsvSpecials;
}  // namespace detail

// Whether a CSV field needs quoting: it holds a comma (whatever the
// separator is), the quote mark, a CR or a LF.
inline bool NeedsCsvQuotes(std::string_view text, char quote) {
  if (quote == '"' && text.size() < 16) {
    bool any = false;
    for (const char c : text)
      any |= detail::kCsvSpecials.byte[static_cast<unsigned char>(c)];
    return any;
  }
  return HoldsAnyOf(text.data(), text.size(), ',', quote, '\r', '\n');
}

// Appends text as a CSV field with a one-byte quote mark, without copying
// a text that needs no quoting. Buf is std::string or RecordBuf.
template <typename Buf>
[[gnu::always_inline]] inline void AppendCsvField(Buf& out,
                                                  std::string_view text,
                                                  char quote) {
  if (!NeedsCsvQuotes(text, quote)) {
    out.append(text);
    return;
  }
  out += quote;
  for (const char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
}

// The separator sep (empty before the first field) and text as a CSV
// field: as it is when it lies inside clean (known to need no quoting) or
// needs no quoting, else as AppendCsvField quotes it.
[[gnu::always_inline]] inline void PutCsvField(RecordBuf& out,
                                               std::string_view sep,
                                               std::string_view text,
                                               char quote,
                                               std::string_view clean) {
  char* d = out.Extend(sep.size() + 2 * text.size() + 2);
  if (sep.size() == 1) {
    *d++ = sep[0];
  } else {
    d = RecordBuf::Copy(d, sep);
  }
  const bool inside = text.data() >= clean.data() &&
                      text.data() + text.size() <= clean.data() + clean.size();
  if (inside || !NeedsCsvQuotes(text, quote)) {
    out.CommitTo(RecordBuf::Copy(d, text));
  } else {
    out.CommitTo(d);
    AppendCsvField(out, text, quote);  // the rare field that needs quoting
  }
}

}  // namespace lorvex
