// The program driver: the fixed start-to-end sequence of one run (command
// line, Lorvex.Ini and the routine, source, output, header line, scan), the
// fatal exits with their messages and exit statuses, and the program
// directory. The only place that prints messages and picks exit statuses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

class Output;

// Exit statuses: a normal end and the help screen, a command-line error,
// every other fatal error.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The directory Lorvex.Ini and the routine files are looked up in, ending
// with '/': LORVEX_HOME when it is set and not empty (a relative value stays
// relative), else the directory of the running executable. Empty when
// neither can be had (every lookup then fails with its usual message).
std::string ProgramDir();

// One run with the arguments after the program name; prog_dir as
// ProgramDir() gives it. Reads standard input when the source is "-", writes
// records to standard output for "CONS:" and "-", messages to standard
// error, the help screen and the version line to standard output. Returns
// the exit status. A closed output pipe ends the process by its signal.
// SIGINT, SIGTERM or SIGHUP during the run ends it at a record boundary
// (every record finished before it written and flushed), and then the
// process by the same signal; a second one ends the process at once. With
// Follow set, a regular-file source is followed by name (FollowSource).
int Run(const std::vector<std::string>& args, const std::string& prog_dir);

// The field-header line of prog under settings, ended by CR LF: one header
// field per record field, names through FormatField, joined by
// FieldSeparator (an empty name writes nothing, not even quote marks).
std::string HeaderLine(const Program& prog, const Settings& settings);

// Writes HeaderLine when FieldHeaders is not 0, the routine gave a name
// (HeaderFlag) and the format has header lines (JSON Lines has none).
void WriteHeaderLine(const Program& prog, const Settings& settings,
                     Output& out);

}  // namespace lorvex
