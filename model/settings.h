// The program-wide option record. Values come, lowest precedence first, from
// these defaults, the command-line switches (with the CSV rule), the
// [OPTIONS] section of Lorvex.Ini, and OPTS entries during the scan. Every
// reader reads the current value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lorvex {

// The longest configuration, routine or lookup file that is read. A longer
// one, or an endless device such as /dev/zero, counts as a file that cannot
// be read, so it fails with the usual message instead of exhausting memory.
inline constexpr size_t kMaxFileBytes = size_t{256} << 20;

// How DATE writes the date it reads: month/day/year hour:minute:second
// without leading zeros, or YYYY-MM-DDTHH:MM:SS zero-padded (a number code
// then also passes over blanks before its first digit).
enum class DateLayout : uint8_t { Classic, Iso };

struct Settings {
  std::string RoutineName;             // /F:  (no Lorvex.Ini key)
  int16_t CaseSensitive = 0;           // /C:  CASESENSITIVE; 0 = ignore case
  int16_t IgnoreBlankLines = -1;       // /I:  IGNOREBLANKLINES
  int16_t OutputFormat = 0;            // /O:  OUTPUTFORMAT; 0 CSV 1 FIXED
                                       //      2 DELIMINATED 3 CUSTOM 4 JSON Lines
  int16_t EncodeFormat = 0;            // /E:  ENCODEFORMAT; 0 none, 1 C escapes
  int16_t MaxFieldSize = 0;            // /L:  MAXFIELDSIZE; FIXED width, <=0 any
  std::string LineTerminator = "\r\n"; // /T:  LINETERMINATOR (binary reading)
  std::string FieldSeparator = ",";    // /S:  FIELDSEPARATOR
  std::string QuoteMark = "\"";        // /Q:  QUOTEMARK
  std::string WhiteSpace = "\r";       // /W:  WHITESPACE (binary reading)
  std::string XistFalseText = "0";     // /X0: (no key) the false text
  std::string XistTrueText = "1";      // /X1: (no key) the true text
  int16_t FieldHeaders = 0;            // /H:  (no key) header line when not 0
  int16_t ReadLineType = 0;            // /R:  (no key) 0 text lines, else binary
  DateLayout DateFormat = DateLayout::Classic;  // --date-format=, DATEFORMAT
  int16_t Follow = 0;                  // --follow, FOLLOW; not 0: a regular-file
                                       //      source is followed by name
  std::string SourceFile;              // first plain word; "-" standard input
  std::string OutputFile = "CONS:";    // second plain word; "CONS:" or "-" stdout
};

}  // namespace lorvex
