#include "config/config.h"

#include <utility>
#include <vector>

#include "base/text.h"
#include "files/files.h"

namespace lorvex {
namespace {

bool IsBlank(std::string_view line) { return Trim(line).empty(); }

// Reads the next line trimmed and upper-cased; false when none is left.
bool ReadUpper(LineSource& src, std::string& line) {
  std::string raw;
  bool ok = src.Read(raw);
  line = UpperCase(Trim(raw));
  return ok;
}

// [OPTIONS]: find its header, then apply option lines up to the first
// blank line or the end of the file.
void ReadOptions(LineSource& ini, Settings& settings) {
  std::string line;
  do {
    if (!ReadUpper(ini, line)) return;
  } while (line != "[OPTIONS]" && !ini.AtEnd());
  while (!IsBlank(line) && !ini.AtEnd()) {
    ReadUpper(ini, line);
    ApplyOptionLine(line, settings);
  }
}

// One line of the routine list: label=NAME,file. Sets name and file when the
// line is an entry; a comment, or a line whose first "," stands before its
// first "=", is none.
bool SplitEntry(std::string_view line, std::string_view& name,
                std::string_view& file) {
  std::string_view lead = Trim(line);
  if (!lead.empty() && lead.front() == ';') return false;
  size_t eq = line.find('=');
  size_t comma = line.find(',');
  if (eq == std::string_view::npos || comma == std::string_view::npos ||
      comma < eq) {
    return false;
  }
  name = line.substr(eq + 1, comma - eq - 1);
  file = line.substr(comma + 1);
  return true;
}

// [ROUTINES]: the file name listed for routine_upper after the FUNCTIONS
// line, or nullopt when no entry names it.
std::optional<std::string> FindRoutineFile(LineSource& ini,
                                           const std::string& routine_upper) {
  if (ini.AtEnd()) return std::nullopt;
  std::string line;
  do {
    ReadUpper(ini, line);
  } while (line != "[ROUTINES]" && !ini.AtEnd());
  while (!line.starts_with("FUNCTIONS") && !ini.AtEnd()) {
    ReadUpper(ini, line);
  }
  while (!ini.AtEnd()) {
    ini.Read(line);
    std::string_view name, file;
    if (SplitEntry(line, name, file) && UpperCase(name) == routine_upper) {
      return std::string(file);
    }
  }
  return std::nullopt;
}

// Moves src to the line after the routine's header. False when the header
// is missing or is the file's last line.
bool FindHeader(LineSource& src, const std::string& routine_upper) {
  const std::string header = "[" + routine_upper + "]";
  std::string line;
  do {
    if (!ReadUpper(src, line)) return false;
  } while (!line.starts_with(header) && !src.AtEnd());
  return !src.AtEnd();
}

}  // namespace

LineSource::LineSource(std::string text) : text_(std::move(text)) {}

bool LineSource::Read(std::string& line) {
  line.clear();
  if (pos_ >= text_.size()) return false;
  size_t end = text_.find_first_of("\r\n", pos_);
  if (end == std::string::npos) {
    line.assign(text_, pos_, std::string::npos);
    pos_ = text_.size();
    return true;
  }
  line.assign(text_, pos_, end - pos_);
  // Carriage return + line feed, a lone carriage return and a lone line feed
  // each end a line.
  bool crlf =
      text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n';
  pos_ = end + (crlf ? 2 : 1);
  return true;
}

bool LineSource::AtEnd() const { return pos_ >= text_.size(); }

void ApplyOptionLine(std::string_view raw, Settings& settings) {
  static const std::vector<std::string> kFormats = {
      "CSV", "FIXED", "DELIMINATED", "CUSTOM", "JSON"};
  static const std::vector<std::string> kEncodings = {"NONE", "CSTRING"};
  const std::string line = UpperCase(Trim(raw));
  if (line.empty() || line.front() == ';') return;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string_view key = std::string_view(line).substr(0, eq);
  std::string_view value = std::string_view(line).substr(eq + 1);
  if (key == "CASESENSITIVE") {
    settings.CaseSensitive = ParseTruth(value);
  } else if (key == "IGNOREBLANKLINES") {
    settings.IgnoreBlankLines = ParseTruth(value);
  } else if (key == "OUTPUTFORMAT") {
    settings.OutputFormat =
        static_cast<int16_t>(NamedIndex(value, kFormats, 4, 0));
  } else if (key == "ENCODEFORMAT") {
    settings.EncodeFormat =
        static_cast<int16_t>(NamedIndex(value, kEncodings, 1, 0));
  } else if (key == "MAXFIELDSIZE") {
    settings.MaxFieldSize = ToInt16(NumVal(value));
  } else if (key == "LINETERMINATOR") {
    settings.LineTerminator = DecodeCStr(value);
  } else if (key == "FIELDSEPARATOR") {
    settings.FieldSeparator = DecodeCStr(value);
  } else if (key == "QUOTEMARK") {
    settings.QuoteMark = DecodeCStr(value);
  } else if (key == "WHITESPACE") {
    settings.WhiteSpace = DecodeCStr(value);
  } else if (key == "FOLLOW") {
    settings.Follow = ParseTruth(value);
  }
}

std::optional<ConfigError> ReadIniFile(LineSource& ini, Settings& settings,
                                       std::string_view prog_dir,
                                       const FileReader& read, Program& prog) {
  ReadOptions(ini, settings);
  const std::string& name = settings.RoutineName;
  const std::string name_upper = UpperCase(name);
  std::optional<std::string> file = FindRoutineFile(ini, name_upper);
  if (!file) {
    return ConfigError{"Couldn't Find Routine: '" + name + "'\n"};
  }
  const std::string path = std::string(prog_dir) + *file;
  std::optional<std::string> text = read(ResolveName(path));
  if (!text) {
    return ConfigError{"ERROR! Couldn't Open Ini File '" + path + "'\n"};
  }
  LineSource src(std::move(*text));
  if (!FindHeader(src, name_upper)) {
    return ConfigError{"ERROR! Parse Routine '" + name + "' Not Found! in \n'" +
                       path + "'\n"};
  }
  prog = CompileRoutine(src);
  return std::nullopt;
}

}  // namespace lorvex
