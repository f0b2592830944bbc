// The program driver: the fixed start-to-end sequence of one run (command
// line, Lorvex.Ini and the routine, source, output, header line, scan), the
// fatal exits with their messages and exit statuses, and the program
// directory. The only place that prints messages and picks exit statuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

class Output;
struct CmdLine;
struct LoadTrace;

// Exit statuses: a normal end and the help screen, a command-line error,
// every other fatal error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The installation's folder of Lorvex.Ini (lorvex/ under its configuration
// directory), ending with '/'.
std::string InstallConfigDir();

// The folders Lorvex.Ini is looked for in, in this order, each ending with
// '/': LORVEX_HOME alone when it is set and not empty (a relative value
// stays relative); else the folder of the running executable (when it can
// be had), $XDG_CONFIG_HOME/lorvex/ (~/.config/lorvex/ when that is not set,
// empty or relative), and InstallConfigDir(). The folder Lorvex.Ini is found
// in serves for the routine files too.
std::vector<std::string> ConfigDirs();

// ConfigDirs from its inputs: the values of LORVEX_HOME, XDG_CONFIG_HOME and
// HOME (null when unset), the executable's folder (ending with '/', empty
// when unknown) and the installation's folder.
std::vector<std::string> ConfigDirsOf(const char* lorvex_home,
                                      const std::string& exe_dir,
                                      const char* xdg_config_home,
                                      const char* home,
                                      const std::string& install_dir);

// One run with the arguments after the program name; config_dirs as
// ConfigDirs() gives them. Reads standard input when the source is "-",
// writes records to standard output for "CONS:" and "-", messages to
// standard error, the help screen, the usage text and the version line to
// standard output. Returns the exit status. A closed output pipe ends the
// process by its signal. SIGINT, SIGTERM or SIGHUP during the run ends it at
// a record boundary (every record finished before it written and flushed),
// and then the process by the same signal; a second one ends the process at
// once. With Follow set, a regular-file source is followed by name
// (FollowSource).
int Run(const std::vector<std::string>& args,
        const std::vector<std::string>& config_dirs);

// Lorvex.Ini and the routine as every run loads them, before the source or
// the output is touched.
struct Loaded {
  Settings settings;         // the command line's, then Lorvex.Ini's keys
  Program prog;              // the compiled routine
  std::string config_path;   // Lorvex.Ini as it was opened (or tried)
  bool config_opened = false;
  std::string routine_path;  // the routine file as it was opened (or tried)
};

// Finds and reads Lorvex.Ini (in config_dirs, or --config's file) and
// compiles the routine of cl (from its [ROUTINES] list, or --routines'
// file) into loaded; trace, when given, learns where each part came from.
// The fatal message (its lines ended by '\n') when that fails.
std::optional<std::string> LoadRoutine(
    const CmdLine& cl, const std::vector<std::string>& config_dirs,
    Loaded& loaded, LoadTrace* trace = nullptr);

// --check: loads as a run does, then prints every finding on standard
// error as FILE:LINE: warning: TEXT ("lorvex: warning: TEXT" for the
// command line), and then the routine's summary line; opens no source and
// no output. Status 0 without findings, 1 with findings or when the
// routine cannot be loaded.
int CheckRoutine(const CmdLine& cl,
                 const std::vector<std::string>& config_dirs);

// Where the lookup file that a routine names is read from.
std::string LookupPath(std::string_view name);

// The files a run reads besides the source, which its output must not be:
// Lorvex.Ini (config_path, empty when none was read), the routine file and
// every lookup file the routine's LKUP entries name (as LookupPath gives it).
std::vector<std::string> InputFiles(const std::string& config_path,
                                    const std::string& routine_path,
                                    const Program& prog);

// The field-header line of prog under settings, ended by CR LF: one header
// field per record field, names through FormatField, joined by
// FieldSeparator (an empty name writes nothing, not even quote marks).
std::string HeaderLine(const Program& prog, const Settings& settings);

// Writes HeaderLine when FieldHeaders is not 0, the routine gave a name
// (HeaderFlag) and the format has header lines (JSON Lines has none).
void WriteHeaderLine(const Program& prog, const Settings& settings,
                     Output& out);

}  // namespace lorvex
