// The command line: the switch parser that fills Settings from the built-in
// defaults and the switches (with the CSV rule), the long options, the help
// screen and the usage text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.h"

namespace lorvex {

struct CmdLine {
  // Help is the classic screen, Usage the text of --help.
  enum class Action { Run, Help, Usage, Version, Error };
  Action action = Action::Run;
  Settings settings;          // defaults + switches + CSV rule + --date-format
  std::string tail;           // the upper-cased tail, echoed by open errors
  std::string config_file;    // --config=FILE as typed; empty: searched for
  std::string routines_file;  // --routines=FILE as typed; empty: none
  bool check = false;         // --check
  bool trace = false;         // --trace[=FIRST-LAST]
  // The source lines to trace, 1-based and inclusive; 0 is an open end.
  int64_t trace_first = 0;
  int64_t trace_last = 0;
  int jobs = 0;  // --jobs=N: workers of the scan; 0: not given
  std::string error;  // the message of Action::Error (no line end)
  // The switches typed: prefix ("/O:") to the last word that gave it, as
  // the upper-cased tail holds it ("/O:4"); --date-format counts as one
  // ("--DATE-FORMAT=").
  std::map<std::string, std::string> typed_switches;
};

// Reads the arguments after the program name. Words that begin with "--"
// are the long options, matched without regard to case wherever they
// stand and taken out before the switches are read; the first --help,
// --version, unknown word or bad value among them decides the action. The
// classic help screen answers an empty tail and its own requests only when
// they are the whole tail.
CmdLine GetOptions(const std::vector<std::string>& args);

// The 25 help lines of 77 characters, each ended by '\n'.
std::string HelpScreen();
// The usage text of --help, each line ended by '\n'; install_config_dir is
// the installation's folder of Lorvex.Ini, ending with '/'.
std::string UsageText(std::string_view install_config_dir);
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
