// The command line: the switch parser that fills Settings from the built-in
// defaults and the switches (with the CSV rule), the long options, the help
// screen, and the configuration path.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/settings.h"

namespace lorvex {

struct CmdLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  Settings settings;        // defaults + switches + CSV rule
  std::string tail;         // the upper-cased tail, echoed by open errors
  std::string config_path;  // prog_dir + "Lorvex.Ini"
  std::string error;        // the message of Action::Error (no line end)
  int jobs = 0;             // --jobs=N: workers of the scan; 0: not given
};

// Reads the arguments after the program name. prog_dir is the program's
// directory with its trailing separator.
CmdLine GetOptions(const std::vector<std::string>& args,
                   std::string_view prog_dir);

// The 25 help lines of 77 characters, each ended by '\n'.
std::string HelpScreen();
// "lorvex " + version, ended by '\n'.
std::string VersionLine();

// Cuts the next blank-separated word off the front of tail and returns it
// without blanks at either end; tail keeps the rest, without blanks at
// either end. Only the blank (byte 32) separates words.
std::string_view NextArg(std::string_view& tail);

// The long-name test of a source name (a component past 8.3).
bool IsLongName(std::string_view name);
// s without NUL bytes at both ends, then without blanks at both ends.
std::string NulTrim(std::string_view s);

}  // namespace lorvex
