#include "config/config.h"

#include <utility>
#include <vector>

#include "base/text.h"
#include "config/trace.h"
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
void ReadOptions(LineSource& ini, Settings& settings, LoadTrace* trace) {
  std::string line;
  do {
    if (!ReadUpper(ini, line)) return;
  } while (line != "[OPTIONS]" && !ini.AtEnd());
  if (trace != nullptr && line == "[OPTIONS]") {
    trace->options_line = ini.LineNumber();
  }
  std::string raw;
  while (!IsBlank(line) && !ini.AtEnd()) {
    ini.Read(raw);
    line = UpperCase(Trim(raw));
    if (trace != nullptr) {
      trace->option_lines.emplace_back(ini.LineNumber(), raw);
    }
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
                                           const std::string& routine_upper,
                                           LoadTrace* trace) {
  if (ini.AtEnd()) return std::nullopt;
  std::string line, raw;
  do {
    ini.Read(raw);
    line = UpperCase(Trim(raw));
    if (trace != nullptr && line != "[ROUTINES]") {
      trace->between_lines.emplace_back(ini.LineNumber(), raw);
    }
  } while (line != "[ROUTINES]" && !ini.AtEnd());
  if (trace != nullptr && line == "[ROUTINES]") {
    trace->routines_line = ini.LineNumber();
  }
  while (!line.starts_with("FUNCTIONS") && !ini.AtEnd()) {
    ReadUpper(ini, line);
  }
  if (trace != nullptr && line.starts_with("FUNCTIONS")) {
    trace->functions_line = ini.LineNumber();
  }
  while (!ini.AtEnd()) {
    ini.Read(line);
    std::string_view name, file;
    if (!SplitEntry(line, name, file)) continue;
    if (trace != nullptr) {
      trace->entries.push_back(
          {ini.LineNumber(), std::string(name), std::string(file)});
    }
    if (UpperCase(name) == routine_upper) {
      if (trace != nullptr) trace->entry_line = ini.LineNumber();
      return std::string(file);
    }
  }
  return std::nullopt;
}

// Moves src to the line after the routine's header. False when the header
// is missing or is the file's last line.
bool FindHeader(LineSource& src, const std::string& routine_upper,
                LoadTrace* trace) {
  const std::string header = "[" + routine_upper + "]";
  std::string line;
  do {
    if (!ReadUpper(src, line)) return false;
  } while (!line.starts_with(header) && !src.AtEnd());
  if (trace != nullptr && line.starts_with(header)) {
    trace->header_line = src.LineNumber();
  }
  return !src.AtEnd();
}

// The name of the first routine of a routine file, upper-cased: the text
// between "[" and "]" of the first header line, passing over the [OPTIONS]
// and [ROUTINES] sections of a configuration file. nullopt when there is
// none.
std::optional<std::string> FirstRoutineName(std::string text) {
  LineSource src(std::move(text));
  std::string line;
  while (ReadUpper(src, line)) {
    if (!line.starts_with("[")) continue;
    const size_t close = line.find(']');
    if (close == std::string::npos) continue;
    std::string name = line.substr(1, close - 1);
    if (name != "OPTIONS" && name != "ROUTINES") return name;
  }
  return std::nullopt;
}

// Compiles the routine settings.RoutineName out of text, the routine file
// at path (as the messages show it).
std::optional<ConfigError> CompileFromFile(std::string text,
                                           const std::string& path,
                                           const Settings& settings,
                                           Program& prog, LoadTrace* trace) {
  const std::string& name = settings.RoutineName;
  if (trace != nullptr) trace->routine_opened = true;
  LineSource src(std::move(text));
  if (!FindHeader(src, UpperCase(name), trace)) {
    return ConfigError{"ERROR! Parse Routine '" + name + "' Not Found! in \n'" +
                       path + "'\n"};
  }
  prog = CompileRoutine(src, trace != nullptr ? &trace->lines : nullptr);
  return std::nullopt;
}

}  // namespace

LineSource::LineSource(std::string text) : text_(std::move(text)) {}

bool LineSource::Read(std::string& line) {
  line.clear();
  if (pos_ >= text_.size()) return false;
  ++number_;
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

bool ApplyOptionLine(std::string_view raw, Settings& settings) {
  static const std::vector<std::string> kFormats = {
      "CSV", "FIXED", "DELIMINATED", "CUSTOM", "JSON"};
  static const std::vector<std::string> kEncodings = {"NONE", "CSTRING"};
  const std::string line = UpperCase(Trim(raw));
  if (line.empty() || line.front() == ';') return false;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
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
  } else if (key == "DATEFORMAT") {
    settings.DateFormat =
        value == "ISO" ? DateLayout::Iso : DateLayout::Classic;
  } else if (key == "FOLLOW") {
    settings.Follow = ParseTruth(value);
  } else {
    return false;
  }
  return true;
}

std::optional<ConfigError> ReadIniFile(LineSource& ini, Settings& settings,
                                       std::string_view prog_dir,
                                       const FileReader& read, Program& prog,
                                       LoadTrace* trace) {
  ReadOptions(ini, settings, trace);
  const std::string& name = settings.RoutineName;
  const std::string name_upper = UpperCase(name);
  std::optional<std::string> file = FindRoutineFile(ini, name_upper, trace);
  if (!file) {
    return ConfigError{"Couldn't Find Routine: '" + name + "'\n"};
  }
  const std::string path = std::string(prog_dir) + *file;
  const std::string opened = ResolveName(path);
  if (trace != nullptr) trace->routine_path = opened;
  std::optional<std::string> text = read(opened);
  if (!text) {
    return ConfigError{"ERROR! Couldn't Open Ini File '" + path + "'\n"};
  }
  return CompileFromFile(std::move(*text), path, settings, prog, trace);
}

void ReadOptionsSection(LineSource& ini, Settings& settings,
                        LoadTrace* trace) {
  ReadOptions(ini, settings, trace);
}

std::optional<ConfigError> ReadRoutineFile(const std::string& path,
                                           Settings& settings,
                                           const FileReader& read,
                                           Program& prog, LoadTrace* trace) {
  if (trace != nullptr) trace->routine_path = path;
  std::optional<std::string> text = read(path);
  if (!text) {
    return ConfigError{"ERROR! Couldn't Open Ini File '" + path + "'\n"};
  }
  if (settings.RoutineName.empty()) {
    std::optional<std::string> first = FirstRoutineName(*text);
    if (!first) {
      return ConfigError{"ERROR! No Parse Routine Found! in \n'" + path +
                         "'\n"};
    }
    settings.RoutineName = std::move(*first);
  }
  return CompileFromFile(std::move(*text), path, settings, prog, trace);
}

}  // namespace lorvex
