// Configuration and routine compiler: ReadIniFile applies [OPTIONS] of
// Lorvex.Ini to Settings, finds the routine through [ROUTINES], opens its
// routine file at the routine's section and compiles it into a Program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

// Lines of a text: CR LF, a lone CR and a lone LF each end a line. AtEnd() is
// true once no further line can be read after the line just read.
class LineSource {
 public:
  explicit LineSource(std::string text);
  bool Read(std::string& line);  // false when no line is left
  bool AtEnd() const;
  // The 1-based number of the line read last; 0 before the first.
  int64_t LineNumber() const { return number_; }

 private:
  std::string text_;
  size_t pos_ = 0;
  int64_t number_ = 0;
};

// Returns a file's bytes, or nullopt when it cannot be opened.
using FileReader =
    std::function<std::optional<std::string>(const std::string&)>;

// A fatal lookup failure: its message lines (each ended by '\n').
struct ConfigError {
  std::string message;
};

struct LoadTrace;    // config/trace.h
struct RoutineLine;  // config/trace.h

// Reads the configuration text (already opened by the caller) from its start:
// [OPTIONS] into settings, then the routine settings.RoutineName through
// [ROUTINES] (the routine file is prog_dir + the listed name, opened as
// read(ResolveName(path))), compiled into prog. Returns the failure, if any;
// prog is left as it was then. trace, when given, learns where each part
// came from, as far as the reading got.
std::optional<ConfigError> ReadIniFile(LineSource& ini, Settings& settings,
                                       std::string_view prog_dir,
                                       const FileReader& read, Program& prog,
                                       LoadTrace* trace = nullptr);

// Reads only the [OPTIONS] section of the configuration text into settings
// (a run whose routine file is named on the command line).
void ReadOptionsSection(LineSource& ini, Settings& settings,
                        LoadTrace* trace = nullptr);

// Reads the routine file at path (opened as read(path), the name as given)
// and compiles the routine settings.RoutineName out of it, found by its
// header alone; when RoutineName is empty, the file's first routine
// (passing over [OPTIONS] and [ROUTINES] sections), whose upper-cased name
// RoutineName then takes. Returns the failure, if any.
std::optional<ConfigError> ReadRoutineFile(const std::string& path,
                                           Settings& settings,
                                           const FileReader& read,
                                           Program& prog,
                                           LoadTrace* trace = nullptr);

// Applies one [OPTIONS] line to settings: the line is trimmed and upper-cased,
// then split at its first "="; comments, lines without "=" and unknown keys
// change nothing. True when the line holds a known key.
bool ApplyOptionLine(std::string_view line, Settings& settings);

// Compiles routine lines from src, positioned after the routine's header,
// until a blank line, a "[" line or the file's last line (never compiled).
// lines, when given, receives how each line was taken, and the lines after
// a blank line that ended the routine up to the next "[" line.
Program CompileRoutine(LineSource& src,
                       std::vector<RoutineLine>* lines = nullptr);

// A comment line: its first non-blank character is ";".
bool IsCommentLine(std::string_view line);
// A section header: its first non-blank character is "[".
bool IsSectionLine(std::string_view line);

}  // namespace lorvex
