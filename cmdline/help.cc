// The help screen, the usage text of --help and the version line.
#include "cmdline/cmdline.h"

#include <array>
#include <string>
#include <string_view>

namespace lorvex {
namespace {

// The width without the line end, so a finished line takes 78 bytes. AddLine pads up to it but
// does not cut, so a longer text in the tables would break the even width.
constexpr size_t kHelpWidth = 77;
// 66 columns of heading and the 11 characters of a monogram row make exactly kHelpWidth. Change
// one of the three numbers and the others have to follow.
constexpr size_t kMonogramColumn = 66;  // the monogram fills columns 67-77

// Three rows of 11 characters: an "LX".
constexpr std::array<std::string_view, 3> kMonogram = {
    " |    \\ /  ",
    " |     X   ",
    " |___ / \\  ",
};

// HelpScreen walks this table and kMonogram with one index, so both need the same number of rows.
// A heading may have at most kMonogramColumn characters, since the rest is cut off. The version in
// the first row stands again in VersionLine, and the two have to change together.
constexpr std::array<std::string_view, 3> kHeading = {
    "        Lorvex for DOS v.0.16",
    "     A Text File Parser Utility",
    "    Copyright (c) the Lorvex developers",
};

// Lines 4 to 21 and 23 to 25; line 22 is put together in HelpScreen().
constexpr std::array<std::string_view, 18> kBody = {
    "    Syntax:",
    "LORVEX infile [outfile] [/s:value]",
    "    infile :: Source File to parse [for EverQuest this would be "
    "eqlog.txt]",
    "    outfile :: Optional Output File [defaults to Screen if not specified]",
    "    /s:value :: Optional Switches; s may be one of the following:",
    "        /F:routine_name  :: Required; The routine to use to parse the "
    "file",
    "        /C:[0|1]         :: Case-Sensitive Matching [Def:0=No, 1=Yes]",
    "        /I:[0|1]         :: Ignore Blank Lines [0=No, Def:1=Yes]",
    "        /H:[0|1]         :: Print Field Headers [Def:0=No, 1=Yes]",
    "        /O:[0-3]         :: Output Format [Def:0=CSV, 1=Fixed, "
    "2=Deliminated,",
    "                            3=Custom]",
    "        /E:[0]           :: Encode/Decode Type [Def:0=None]",
    "        /L:###           :: Maximum Output Field Length [Def:0=Any] Use "
    "with ",
    "                            /O:1 to set All Fields Width",
    "        /T:c_string      :: Specify Source Line Terminator String in "
    "C-Style ",
    "                            coding [Def:\\r\\n]",
    "        /S:c_string      :: Specify Field Separator String [Def:,]",
    "        /R:[0|1]  g      :: Specify ReadLine Type ASCII/BIN [Def:0=ASCII]",
};

constexpr std::array<std::string_view, 3> kTail = {
    "        /W:c_string      :: Specify WhiteSpace/Ignore String [Def:\\r]",
    "        /X0:c_string     :: Specify Xist False Output String [Def:0]",
    "        /X1:c_string     :: Specify Xist True Output String [Def:1]",
};

// Appends text padded with blanks to width, then a line end.
void AddLine(std::string& out, std::string_view text) {
  out += text;
  // The sizes are unsigned, so without this test a text longer than kHelpWidth would make the
  // difference wrap to a huge count and append would throw. Such a text goes out uncut.
  if (text.size() < kHelpWidth) out.append(kHelpWidth - text.size(), ' ');
  out += '\n';
}

}  // namespace

// Builds the screen from top to bottom: headings with the monogram at their right, the body, the
// /Q: line, the tail. Every line passes through AddLine, which gives it its width and its line
// end.
std::string HelpScreen() {
  std::string out;
  for (size_t i = 0; i < kHeading.size(); ++i) {
    std::string line(kHeading[i]);
    // resize does both jobs: it pads a short heading with blanks and cuts a long one, so the
    // monogram starts in column 67 either way. The first heading has 29 characters and gets 37
    // blanks.
    line.resize(kMonogramColumn, ' ');
    line += kMonogram[i];
    // The line already has 66 + 11 = 77 characters, so AddLine adds only the line end.
    AddLine(out, line);
  }
  for (std::string_view text : kBody) AddLine(out, text);
  AddLine(out,
          "        /Q:c_string      :: Specify Quoted Text String [Def:\"]");
  for (std::string_view text : kTail) AddLine(out, text);
  return out;
}

namespace {

// The usage text after its first line end; @CONFIG_DIR@ stands for the
// installation's folder of Lorvex.Ini.
constexpr std::string_view kUsage = R"(
Usage: lorvex SOURCE [OUTPUT] /F:ROUTINE [SWITCH ...] [LONG OPTION ...]
       lorvex --check [/F:ROUTINE] [SWITCH ...] [LONG OPTION ...]
       lorvex --help | --version

Runs the parse routine ROUTINE over every line of SOURCE and writes one
record per match to OUTPUT.

  SOURCE       the log to read; - reads standard input
  OUTPUT       the file the records go to, replaced when it exists; without
               it, and as CONS: or -, standard output. Lorvex never writes
               over the source, Lorvex.Ini, the routine file or a lookup file

Switches: a slash, a letter and a colon, in any order. The command line is
read in upper case, except the file names.
  /F:name      the routine to run
  /C:0|1       case-sensitive matching: 0 no (default), 1 yes
  /I:0|1       skip blank lines of the source: 0 no, 1 yes (default)
  /H:0|1       a header line of field names first: 0 no (default), 1 yes
  /O:0-4       output format: 0 CSV (default), 1 fixed width, 2 delimited,
               3 custom (fields as they are), 4 JSON Lines
  /E:0|1       field encoding: 0 none (default), 1 C-style escapes
  /L:n         the field width of /O:1 (default 0: any width)
  /R:0|1       read the source as text lines: 0 (default), or raw bytes: 1
  /T:text      the line terminator of /R:1 (default \r\n)
  /W:text      text removed from every line in /R:1 (default \r with /O:0,
               else none)
  /S:text      the field separator (default ,)
  /Q:text      the quote mark (default " with /O:0, else none)
  /X0:text     the text of a false result (default 0)
  /X1:text     the text of a true result (default 1)
/T:, /W:, /S: and /Q: take C-style escapes (\t, \r, \n, \\, \xHH). With /O:0
the separator is always a comma, the quote mark " and the terminator \r\n.

Long options: in any letter case, anywhere on the line; a FILE after = keeps
its case, and a relative one is taken from the current folder.
  --help                this text
  --version             the version
  --config=FILE         read FILE as Lorvex.Ini; the routine files it lists
                        are looked up in FILE's folder
  --routines=FILE       take the routine from FILE: its /F: section, or its
                        first routine without /F:; no Lorvex.Ini is needed
  --check               compile the routine and report what looks wrong in
                        it as FILE:LINE: warning: TEXT; no source is read
  --trace[=FIRST-LAST]  show on standard error how each source line went
                        through the routine: lines FIRST to LAST (either
                        may be left out; =N is one line), or all
  --date-format=iso     DATE writes YYYY-MM-DDTHH:MM:SS, and its number codes
                        pass over blanks before their digits (so Jul  1 is
                        day 1); Lorvex.Ini's DATEFORMAT=ISO does the same
  --follow              at the end of a regular-file SOURCE wait for more:
                        follow it by name through truncation and rotation
                        (FOLLOW=1 in Lorvex.Ini does the same)
  --jobs=N              scan a text-mode SOURCE file of 16 MiB or more in
                        parts on N threads (1 to 64; default: the processors
                        the program may use, at most 8) when the routine
                        allows it; the records are the same
No arguments, or /?, -?, /H or -h alone, show the classic help screen.

Lorvex.Ini is the FILE of --config, else the first one found in:
  1. the folder LORVEX_HOME names, when it is set (then nowhere else)
  2. the folder of the lorvex program
  3. $XDG_CONFIG_HOME/lorvex/, or ~/.config/lorvex/ when that is not set
  4. @CONFIG_DIR@
Its [OPTIONS] replace the switches; its [ROUTINES] list the routine files,
which are looked up in its folder. With --routines and no Lorvex.Ini found,
the built-in defaults apply.

Messages go to standard error. Exit status:
  0  a normal end; --help, --version; --check found nothing
  1  an error: Lorvex.Ini, the routine, the source or output file, reading
     or writing; --check found something
  2  a command-line error: a third file name, an unknown long option or a
     bad value in one
SIGINT, SIGTERM or SIGHUP ends a run after the last whole record, and then
the program by the same signal (status 128 + its number in a shell).
)";

}  // namespace

// Copies the usage text and puts the folder in place of the token. The folder goes in as it is
// given, with no separator added and no line wrapped, so the caller supplies the closing '/'.
std::string UsageText(std::string_view install_config_dir) {
  constexpr std::string_view kToken = "@CONFIG_DIR@";
  // The raw string opens with a line end, so that its first line can start in column 1 of the
  // source; substr(1) takes that byte off again.
  std::string text(kUsage.substr(1));
  const size_t at = text.find(kToken);
  // Only the first token is replaced, and kUsage holds just one. The token must stay in the text:
  // without it find gives npos, and replace throws std::out_of_range.
  text.replace(at, kToken.size(), install_config_dir);
  return text;
}

// The number here has to agree with the one in the first heading of the help screen.
std::string VersionLine() { return "lorvex 0.16\n"; }

}  // namespace lorvex
