/*
 * Checks how command-line words become a CmdLine, and the texts and small helpers declared beside
 * that parser. Most parser tests are tables: Parse splits a line into words, GetOptions reads
 * them, and the loop compares the action, the error or the settings with the row. Changes reduces
 * a Settings to the fields that differ from a default-built one, so a row names just what its
 * switches altered. Tests whose arguments hold blanks, tabs, NUL bytes or nothing at all call
 * GetOptions directly, because the splitting would destroy them. The remaining tests cover the
 * help, usage and version texts, NextArg, IsLongName and NulTrim.
 */
#include "cmdline/cmdline.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lorvex {
namespace {

using Action = CmdLine::Action;

// Splits as operator>> does, at any run of white space, tabs included. No word is ever empty, and
// a line of blanks alone gives an empty vector.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Stands in for a shell without quoting, so it cannot pass an argument that is empty or has a
// blank inside it. Rows that need one hand a vector to GetOptions instead.
CmdLine Parse(const std::string& line) {
  return GetOptions(Words(line));
}

// Spells the defaults out as literals. The tables below compare against a default-built Settings,
// so a default changed by mistake would go unnoticed there and shows up only here.
TEST(GetOptionsTest, DefaultsWithOnlyASourceFile) {
  const CmdLine cl = Parse("game.log");
  ASSERT_EQ(cl.action, Action::Run);
  const Settings& s = cl.settings;
  EXPECT_EQ(s.SourceFile, "game.log");
  EXPECT_EQ(s.OutputFile, "CONS:");
  EXPECT_EQ(s.RoutineName, "");
  EXPECT_EQ(s.CaseSensitive, 0);
  // On is -1 here, not 1: in SwitchTable /I:7 leaves the field at this default, while /I:0, /I:no
  // and an empty /I: turn it to 0.
  EXPECT_EQ(s.IgnoreBlankLines, -1);
  EXPECT_EQ(s.OutputFormat, 0);
  EXPECT_EQ(s.EncodeFormat, 0);
  EXPECT_EQ(s.MaxFieldSize, 0);
  EXPECT_EQ(s.LineTerminator, "\r\n");
  EXPECT_EQ(s.FieldSeparator, ",");
  EXPECT_EQ(s.QuoteMark, "\"");
  // This default belongs to CSV output. The SwitchTable rows with another /O: and no /W: end with
  // an empty WhiteSpace instead.
  EXPECT_EQ(s.WhiteSpace, "\r");
  EXPECT_EQ(s.XistFalseText, "0");
  EXPECT_EQ(s.XistTrueText, "1");
  EXPECT_EQ(s.FieldHeaders, 0);
  EXPECT_EQ(s.ReadLineType, 0);
  EXPECT_EQ(s.DateFormat, DateLayout::Classic);
  EXPECT_EQ(cl.config_file, "");
  EXPECT_EQ(cl.routines_file, "");
  EXPECT_FALSE(cl.check);
  EXPECT_FALSE(cl.trace);
  EXPECT_EQ(cl.tail, "GAME.LOG");
}

// The fields a command line changed from the defaults, as "Name=value"
// words; texts are shown in quotes with their control bytes escaped.
std::string Changes(const Settings& s) {
  // The baseline is whatever a fresh Settings holds. SourceFile, OutputFile and Follow are not
  // compared, so a test that cares about them has to check them itself.
  const Settings d;
  std::string out;
  auto number = [&out](const char* name, int16_t v, int16_t dv) {
    if (v != dv) out += std::string(" ") + name + "=" + std::to_string(v);
  };
  auto text = [&out](const char* name, const std::string& v,
                     const std::string& dv) {
    if (v == dv) return;
    out += std::string(" ") + name + "='";
    // A backslash is not escaped, so a decoded tab and the two typed characters \t would print
    // alike. Upper-casing tells them apart: /X0:\t stays undecoded and shows as \T, while /W:\t is
    // decoded and shows as \t.
    for (char c : v) {
      if (c == '\r') {
        out += "\\r";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else {
        out += c;
      }
    }
    out += "'";
  };
  text("RoutineName", s.RoutineName, d.RoutineName);
  number("CaseSensitive", s.CaseSensitive, d.CaseSensitive);
  number("IgnoreBlankLines", s.IgnoreBlankLines, d.IgnoreBlankLines);
  number("OutputFormat", s.OutputFormat, d.OutputFormat);
  number("EncodeFormat", s.EncodeFormat, d.EncodeFormat);
  number("MaxFieldSize", s.MaxFieldSize, d.MaxFieldSize);
  text("LineTerminator", s.LineTerminator, d.LineTerminator);
  text("FieldSeparator", s.FieldSeparator, d.FieldSeparator);
  text("QuoteMark", s.QuoteMark, d.QuoteMark);
  text("WhiteSpace", s.WhiteSpace, d.WhiteSpace);
  text("XistFalseText", s.XistFalseText, d.XistFalseText);
  text("XistTrueText", s.XistTrueText, d.XistTrueText);
  number("FieldHeaders", s.FieldHeaders, d.FieldHeaders);
  number("ReadLineType", s.ReadLineType, d.ReadLineType);
  // The layout has no printed value of its own: anything but the default shows as ISO.
  if (s.DateFormat != d.DateFormat) out += " DateFormat=ISO";
  // Each piece was added with a blank in front, and substr(1) drops the first one. The test for an
  // empty text is needed because substr(1) on an empty string throws.
  return out.empty() ? out : out.substr(1);
}

// The /L: rows pin the number reading: a half goes to the even neighbour (2.5 gives 2, 3.5 gives
// 4), 99999 stops at 32767, and &h10 is hexadecimal 16. A repeated switch keeps its last value. In
// the row with /Q:\x22 the escape decodes to the double quote, which equals the default, so no
// QuoteMark change is listed.
TEST(GetOptionsTest, SwitchTable) {
  struct {
    const char* line;
    const char* changes;
  } cases[] = {
      {"in /f:dmg", "RoutineName='DMG'"},
      {"in /F:A /F:B", "RoutineName='B'"},
      {"in /f:a/b:c", "RoutineName='A/B:C'"},
      {"in /C:1", "CaseSensitive=1"},
      {"in /C:yes", ""},
      {"in /I:0", "IgnoreBlankLines=0"},
      {"in /I:no", "IgnoreBlankLines=0"},
      {"in /I:", "IgnoreBlankLines=0"},
      {"in /I:7", ""},
      {"in /L:2.5", "MaxFieldSize=2"},
      {"in /L:3.5", "MaxFieldSize=4"},
      {"in /L:-3", "MaxFieldSize=-3"},
      {"in /L:99999", "MaxFieldSize=32767"},
      {"in /L:&h10", "MaxFieldSize=16"},
      {"in /E:1", "EncodeFormat=1"},
      {"in /H:1", "FieldHeaders=1"},
      {"in /R:1", "ReadLineType=1"},
      {"in /X1:yes", "XistTrueText='YES'"},
      {"in /X0:\\t", "XistFalseText='\\T'"},  // never decoded
      {"in /X0: /X1:", ""},
      // With CSV the separator, quote mark and terminator are forced.
      {"in /O:0 /S:; /Q:' /T:\\n", ""},
      {"in /O:7", "OutputFormat=7 QuoteMark='' WhiteSpace=''"},
      {"in /O:2", "OutputFormat=2 QuoteMark='' WhiteSpace=''"},
      {"in /O:2 /S:; /Q:' /T:\\n",
       "OutputFormat=2 LineTerminator='\\n' FieldSeparator=';' QuoteMark='''"
       " WhiteSpace=''"},
      {"in /S:\\t /O:1 /Q:\\x22",
       "OutputFormat=1 FieldSeparator='\\t' WhiteSpace=''"},
      // An empty separator or terminator falls back even without CSV.
      {"in /O:1 /S: /T:", "OutputFormat=1 QuoteMark='' WhiteSpace=''"},
      {"in /W:", "WhiteSpace=''"},
      {"in /W:\\t", "WhiteSpace='\\t'"},
      {"in /O:1 /W:\\r\\n", "OutputFormat=1 QuoteMark='' WhiteSpace='\\r\\n'"},
  };
  for (const auto& c : cases) {
    const CmdLine cl = Parse(c.line);
    ASSERT_EQ(cl.action, Action::Run) << c.line;
    EXPECT_EQ(Changes(cl.settings), c.changes) << c.line;
    // A switch word must not be taken for a file name: "in" stays the source and no output is set,
    // however many switches follow.
    EXPECT_EQ(cl.settings.SourceFile, "in") << c.line;
    EXPECT_EQ(cl.settings.OutputFile, "CONS:") << c.line;
  }
}

// A word that is no switch fills the source first and the output second. That includes words that
// merely resemble switches, such as /z:1 or -F:X, and a help request with another word beside it.
TEST(GetOptionsTest, PlainWords) {
  struct {
    std::vector<std::string> args;
    const char* source;
    const char* output;
  } cases[] = {
      {{"In.Txt", "Out.Csv"}, "In.Txt", "Out.Csv"},
      {{"/f:x", "Logs/Eq.Log", "/c:1", "Res.TXT"}, "Logs/Eq.Log", "Res.TXT"},
      {{"IN.TXT", "/z:1"}, "IN.TXT", "/z:1"},     // no such switch
      {{"/f", "-F:X"}, "/f", "-F:X"},             // no colon, no slash
      {{"/?", "X"}, "/?", "X"},                   // not a help request
      {{"-h", "out"}, "-h", "out"},
      {{"-", "-"}, "-", "-"},
      {{"  a  ", "", "   b "}, "a", "b"},         // blank runs are one
      {{"a\tb", "c"}, "a\tb", "c"},               // only blanks separate
      {{"/F:R"}, "", "CONS:"},
  };
  for (const auto& c : cases) {
    // Parse would split the argument that holds a tab and drop the empty one, so the vectors go in
    // unchanged.
    const CmdLine cl = GetOptions(c.args);
    ASSERT_EQ(cl.action, Action::Run) << c.source;
    EXPECT_EQ(cl.settings.SourceFile, c.source);
    EXPECT_EQ(cl.settings.OutputFile, c.output) << c.source;
  }
}

// The arguments are joined with one blank, so "", " x.log" and "/f:dmg " give a tail without its
// leading blanks but with the trailing one. Bytes outside ASCII, such as \xe4, keep their value.
// The explicit length 10 counts "a.log", the NUL and "/f:x"; without it the string would end at
// the NUL and the row would test nothing.
TEST(GetOptionsTest, TailIsUpperCasedAndCutAtCrOrNul) {
  struct {
    std::vector<std::string> args;
    const char* tail;
    const char* source;
    const char* routine;
  } cases[] = {
      {{"x.log", "/f:dmg"}, "X.LOG /F:DMG", "x.log", "DMG"},
      {{"", " x.log", "/f:dmg "}, "X.LOG /F:DMG ", "x.log", "DMG"},
      {{"a\xe4.log"}, "A\xe4.LOG", "a\xe4.log", ""},
      {{"a.log", "b\rc.log", "/f:x"}, "A.LOG B", "a.log", ""},
      {{std::string("a.log\0/f:x", 10), "d"}, "A.LOG", "a.log", ""},
  };
  for (const auto& c : cases) {
    const CmdLine cl = GetOptions(c.args);
    ASSERT_EQ(cl.action, Action::Run) << c.tail;
    EXPECT_EQ(cl.tail, c.tail);
    // The tail is upper-cased but the file name keeps its typed case. The cut counts for the
    // switches too: /f:x after the CR or the NUL leaves the routine empty.
    EXPECT_EQ(cl.settings.SourceFile, c.source) << c.tail;
    EXPECT_EQ(cl.settings.RoutineName, c.routine) << c.tail;
  }
}

// Only plain words are counted, so the /f:x between them does not matter: IN.TXT and OUT.TXT fill
// both places and MORE.TXT is one too many.
TEST(GetOptionsTest, ThirdPlainWordIsAnError) {
  const CmdLine cl = Parse("IN.TXT /f:x OUT.TXT MORE.TXT /c:1");
  EXPECT_EQ(cl.action, Action::Error);
  EXPECT_EQ(cl.error, "ERROR! Command Line Error in SUB PCmdLine");
}

TEST(GetOptionsTest, HelpRequests) {
  const char* requests[] = {"", "   ", "/?", "-?", "/H", "/h", " /h  ",
                            "-h", "-H"};
  for (const char* r : requests) {
    EXPECT_EQ(Parse(r).action, Action::Help) << '"' << r << '"';
  }
  // No arguments and arguments of nothing but blanks both make an empty tail. The second form
  // cannot come through Parse, which would drop the blank words.
  EXPECT_EQ(GetOptions({}).action, Action::Help);
  EXPECT_EQ(GetOptions({"", "  "}).action, Action::Help);
  // --help is the usage text, wherever it stands.
  const char* usage[] = {"--help", "--HeLp", "x --help", "/? --help",
                         "--check --help"};
  for (const char* r : usage) {
    EXPECT_EQ(Parse(r).action, Action::Usage) << '"' << r << '"';
  }
  // A help request is the whole tail: a long option beside it makes it none.
  const char* not_help[] = {"/H:1", "/? X", "-h x", "/h /c:1", "/? --check",
                            "--routines=r.ini"};
  // The row with --routines=r.ini alone shows that the typed tail counts, not what is left once
  // the long options are out: no word remains for the switches, yet this is a run.
  for (const char* r : not_help) {
    EXPECT_EQ(Parse(r).action, Action::Run) << r;
  }
}

// The first word that decides wins, as the two orders of --help and --version show. It also comes
// before the reading of plain words: "a b c --help" gives the usage text, although three plain
// words alone are an error. The error text quotes the option in upper case.
TEST(GetOptionsTest, LongOptions) {
  struct {
    std::vector<std::string> args;
    Action action;
    const char* error;
  } cases[] = {
      {{"--version"}, Action::Version, ""},
      {{"in", "/f:x", "--VERSION"}, Action::Version, ""},
      {{"--version", "--help"}, Action::Version, ""},
      {{"--help", "--version"}, Action::Usage, ""},
      {{"/?", "--version"}, Action::Version, ""},
      {{"a", "b", "c", "--help"}, Action::Usage, ""},
      {{"--colour=red"}, Action::Error,
       "ERROR! Unknown Option: '--COLOUR=RED'"},
      {{"in", "--", "--help"}, Action::Error, "ERROR! Unknown Option: '--'"},
      {{"--helpme"}, Action::Error, "ERROR! Unknown Option: '--HELPME'"},
      {{"--bad", "--help"}, Action::Error, "ERROR! Unknown Option: '--BAD'"},
  };
  for (const auto& c : cases) {
    const CmdLine cl = GetOptions(c.args);
    EXPECT_EQ(cl.action, c.action) << c.args[0];
    EXPECT_EQ(cl.error, c.error) << c.args[0];
  }
  // Only words that begin with the two dashes count.
  EXPECT_EQ(Parse("in /f:--help -x--").action, Action::Run);
}

// The long options that take part in a run: what each sets, and the words
// left for the switches, which never see them.
TEST(GetOptionsTest, LongOptionsOfARun) {
  // A range leaves 0 at an open end: 7- gives 7 and 0, -7 gives 0 and 7, and a single 812 gives
  // 812 twice. A later --trace replaces the earlier one whole, so 2-4 followed by a bare --trace
  // goes back to 0 and 0. The value starts after the first '=', which lets --config=c=d.ini name
  // the file c=d.ini.
  struct {
    const char* line;
    const char* config;
    const char* routines;
    bool check;
    bool trace;
    int64_t first, last;
    const char* changes;  // as in SwitchTable
    const char* source;
    const char* output;
  } cases[] = {
      {"in --config=Conf/My.Ini", "Conf/My.Ini", "", false, false, 0, 0, "",
       "in", "CONS:"},
      {"--CONFIG=a.ini in --config=B.ini", "B.ini", "", false, false, 0, 0,
       "", "in", "CONS:"},
      {"--Routines=../R.ini in out /f:x", "", "../R.ini", false, false, 0, 0,
       "RoutineName='X'", "in", "out"},
      {"--config=c=d.ini in", "c=d.ini", "", false, false, 0, 0, "", "in",
       "CONS:"},
      {"in --date-format=iso", "", "", false, false, 0, 0, "DateFormat=ISO",
       "in", "CONS:"},
      {"in --DATE-FORMAT=Iso", "", "", false, false, 0, 0, "DateFormat=ISO",
       "in", "CONS:"},
      {"--check /f:x", "", "", true, false, 0, 0, "RoutineName='X'", "",
       "CONS:"},
      {"in --trace", "", "", false, true, 0, 0, "", "in", "CONS:"},
      {"in --trace=5-10", "", "", false, true, 5, 10, "", "in", "CONS:"},
      {"in --TRACE=812", "", "", false, true, 812, 812, "", "in", "CONS:"},
      {"in --trace=7-", "", "", false, true, 7, 0, "", "in", "CONS:"},
      {"in --trace=-7", "", "", false, true, 0, 7, "", "in", "CONS:"},
      {"in --trace=3-3", "", "", false, true, 3, 3, "", "in", "CONS:"},
      {"in --trace=2-4 --trace", "", "", false, true, 0, 0, "", "in",
       "CONS:"},
      // Taken out before the switches: no third plain word.
      {"a b --check --trace=1-2 --config=c", "c", "", true, true, 1, 2, "",
       "a", "b"},
  };
  for (const auto& c : cases) {
    const CmdLine cl = Parse(c.line);
    // The parser's own error is added to the message, so a row that fails here says which word was
    // refused.
    ASSERT_EQ(cl.action, Action::Run) << c.line << ": " << cl.error;
    EXPECT_EQ(cl.config_file, c.config) << c.line;
    EXPECT_EQ(cl.routines_file, c.routines) << c.line;
    EXPECT_EQ(cl.check, c.check) << c.line;
    EXPECT_EQ(cl.trace, c.trace) << c.line;
    EXPECT_EQ(cl.trace_first, c.first) << c.line;
    EXPECT_EQ(cl.trace_last, c.last) << c.line;
    EXPECT_EQ(Changes(cl.settings), c.changes) << c.line;
    EXPECT_EQ(cl.settings.SourceFile, c.source) << c.line;
    EXPECT_EQ(cl.settings.OutputFile, c.output) << c.line;
  }
  // The echoed tail is the whole tail as typed, upper-cased.
  EXPECT_EQ(Parse("in --routines=r.ini /f:x").tail, "IN --ROUTINES=R.INI /F:X");
}

// A known long option with a missing or bad value, or a value it does not
// take, stops the run with status 2 like an unknown one; the first word
// that decides wins.
TEST(GetOptionsTest, LongOptionValueErrors) {
  // Which of the two messages appears depends on the name: --trace=0 has a known name and a bad
  // value, while --check=1 and --help=x count as unknown because these options take no value.
  // Names must match whole, so --configure=x is not read as --config. Line numbers start at 1, a
  // range may not run backwards, and a number of twenty digits is refused, not cut down.
  struct {
    const char* line;
    const char* error;
  } cases[] = {
      {"in --config", "ERROR! Bad Value in Option: '--CONFIG'"},
      {"in --config=", "ERROR! Bad Value in Option: '--CONFIG='"},
      {"in --routines", "ERROR! Bad Value in Option: '--ROUTINES'"},
      {"in --date-format", "ERROR! Bad Value in Option: '--DATE-FORMAT'"},
      {"in --date-format=us", "ERROR! Bad Value in Option: '--DATE-FORMAT=US'"},
      {"in --date-format=iso8601",
       "ERROR! Bad Value in Option: '--DATE-FORMAT=ISO8601'"},
      {"in --trace=", "ERROR! Bad Value in Option: '--TRACE='"},
      {"in --trace=-", "ERROR! Bad Value in Option: '--TRACE=-'"},
      {"in --trace=0", "ERROR! Bad Value in Option: '--TRACE=0'"},
      {"in --trace=0-5", "ERROR! Bad Value in Option: '--TRACE=0-5'"},
      {"in --trace=10-5", "ERROR! Bad Value in Option: '--TRACE=10-5'"},
      {"in --trace=a-b", "ERROR! Bad Value in Option: '--TRACE=A-B'"},
      {"in --trace=1-2-3", "ERROR! Bad Value in Option: '--TRACE=1-2-3'"},
      {"in --trace=+5", "ERROR! Bad Value in Option: '--TRACE=+5'"},
      {"in --trace=99999999999999999999",
       "ERROR! Bad Value in Option: '--TRACE=99999999999999999999'"},
      {"in --check=1", "ERROR! Unknown Option: '--CHECK=1'"},
      {"in --help=x", "ERROR! Unknown Option: '--HELP=X'"},
      {"in --configure=x", "ERROR! Unknown Option: '--CONFIGURE=X'"},
      {"in --trace=x --help", "ERROR! Bad Value in Option: '--TRACE=X'"},
  };
  for (const auto& c : cases) {
    const CmdLine cl = Parse(c.line);
    EXPECT_EQ(cl.action, Action::Error) << c.line;
    EXPECT_EQ(cl.error, c.error) << c.line;
  }
  // The mirror of the last row: --help comes first and decides, so the bad --trace value after it
  // raises no error.
  EXPECT_EQ(Parse("in --help --trace=x").action, Action::Usage);
}

// The usage text: lines fit a terminal, the installation's folder stands
// where the search names it, and every switch and long option is listed.
TEST(UsageTextTest, ListsWhatTheProgramTakes) {
  const std::string text = UsageText("/opt/etc/lorvex/");
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The longest line allowed is 79 characters, not counting its line end, which getline has
    // already removed.
    EXPECT_LE(line.size(), 79u) << line;
  }
  // The loop above cannot see whether the last line has its line end, since getline returns that
  // line either way.
  EXPECT_EQ(text.back(), '\n');
  // Searching from the number to the line end proves that the folder replaced the whole
  // placeholder, with nothing left over on either side.
  EXPECT_NE(text.find("  4. /opt/etc/lorvex/\n"), std::string::npos);
  const char* listed[] = {
      "  /F:", "  /C:", "  /I:", "  /H:", "  /O:0-4", "4 JSON Lines", "  /E:",
      "  /L:", "  /R:", "  /T:", "  /W:", "  /S:", "  /Q:", "  /X0:", "  /X1:",
      "CONS:", " - reads standard input", "  --help", "  --version",
      "  --config=FILE", "  --routines=FILE", "  --check",
      "  --trace[=FIRST-LAST]", "  --date-format=iso", "LORVEX_HOME",
      "XDG_CONFIG_HOME", "Exit status", "  0  ", "  1  ", "  2  "};
  // The blanks in front of most of these texts tie the search to the start of a table entry, so a
  // mention of --check or /F: inside a sentence does not satisfy it.
  for (const char* what : listed) {
    EXPECT_NE(text.find(what), std::string::npos) << what;
  }
}

// The words come back as the upper-cased tail has them, so /f:b is kept as /F:B and replaces /F:a.
// A switch with an empty value, /w:, still counts as typed.
TEST(GetOptionsTest, TypedSwitchesKeepTheirLastWord) {
  const CmdLine cl = Parse("in.log /o:4 /F:a /w: /f:b");
  const std::map<std::string, std::string> want = {
      {"/F:", "/F:B"}, {"/O:", "/O:4"}, {"/W:", "/W:"}};
  EXPECT_EQ(cl.typed_switches, want);
  EXPECT_TRUE(Parse("in.log").typed_switches.empty());
}

// --follow is a setting: it is taken out of the tail wherever it stands,
// in any letter case, and the rest is read as without it.
TEST(GetOptionsTest, FollowIsASetting) {
  // As with IgnoreBlankLines, on is -1; a second --follow changes nothing.
  struct {
    const char* line;
    Action action;
    const char* source;
    const char* output;
  } cases[] = {
      {"--follow Game.Log /f:x", Action::Run, "Game.Log", "CONS:"},
      {"Game.Log --FoLLoW Out.Csv /f:x", Action::Run, "Game.Log", "Out.Csv"},
      {"Game.Log Out.Csv /f:x --follow --follow", Action::Run, "Game.Log",
       "Out.Csv"},
      // Without it a third plain word would be an error.
      {"a b /f:x --follow", Action::Run, "a", "b"},
      {"--follow --version", Action::Version, "", "CONS:"},
  };
  for (const auto& c : cases) {
    const CmdLine cl = Parse(c.line);
    EXPECT_EQ(cl.action, c.action) << c.line;
    // When another action wins, the settings are not compared, so the source and output of that
    // row are only placeholders.
    if (c.action != Action::Run) continue;
    EXPECT_EQ(cl.settings.Follow, -1) << c.line;
    EXPECT_EQ(cl.settings.SourceFile, c.source) << c.line;
    EXPECT_EQ(cl.settings.OutputFile, c.output) << c.line;
    EXPECT_EQ(cl.settings.RoutineName, "X") << c.line;
  }
  EXPECT_EQ(Parse("in /f:x").settings.Follow, 0);
  // A longer word that begins with --follow is unknown, not a match.
  EXPECT_EQ(Parse("--followme").action, Action::Error);
  // The tail that the open errors echo is the one typed.
  EXPECT_EQ(Parse("in --follow /f:x").tail, "IN --FOLLOW /F:X");
}

// The first call takes "A" and trims the rest at both ends: the three blanks between /F:B and C
// stay, the one after C goes. Once the tail is empty, a call returns an empty word and leaves the
// tail empty.
TEST(NextArgTest, CutsWordsAndTrimsTheRest) {
  std::string_view tail = "A  /F:B   C ";
  EXPECT_EQ(NextArg(tail), "A");
  EXPECT_EQ(tail, "/F:B   C");
  EXPECT_EQ(NextArg(tail), "/F:B");
  EXPECT_EQ(NextArg(tail), "C");
  EXPECT_EQ(tail, "");
  EXPECT_EQ(NextArg(tail), "");
}

std::vector<std::string> HelpLines() {
  std::vector<std::string> lines;
  std::istringstream in(HelpScreen());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(HelpScreenTest, TwentyFiveLinesOfSeventySevenCharacters) {
  const std::string screen = HelpScreen();
  // 78 is the 77 characters of a line plus its line end. Together with the check of each line
  // below, this rules out a short line hidden by a long one.
  ASSERT_EQ(screen.size(), 25u * 78u);
  const std::vector<std::string> lines = HelpLines();
  ASSERT_EQ(lines.size(), 25u);
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), 77u) << "line " << i + 1;
  }
  EXPECT_EQ(lines[0].substr(0, 29), "        Lorvex for DOS v.0.16");
  EXPECT_EQ(lines[1].substr(0, 31), "     A Text File Parser Utility");
  for (int i = 0; i < 3; ++i) {
    // Columns 67 to 77 of the first three lines must hold something, which shows that the headings
    // were padded and the monogram was added beside them.
    EXPECT_NE(lines[i].substr(66), std::string(11, ' ')) << "line " << i + 1;
  }
}

TEST(HelpScreenTest, LinesKeepTheirExactText) {
  const std::vector<std::string> lines = HelpLines();
  // Has to stop the test when it fails: the rows index lines up to number 25, past the end of a
  // shorter vector.
  ASSERT_EQ(lines.size(), 25u);
  struct {
    size_t number;
    const char* text;
  } cases[] = {
      {4, "    Syntax:                                                      "
          "            "},
      {13, "        /O:[0-3]         :: Output Format [Def:0=CSV, 1=Fixed, "
           "2=Deliminated,"},
      {19, "                            coding [Def:\\r\\n]                  "
           "              "},
      {21, "        /R:[0|1]  g      :: Specify ReadLine Type ASCII/BIN "
           "[Def:0=ASCII]    "},
      {22, "        /Q:c_string      :: Specify Quoted Text String [Def:\"]"
           "               "},
      {23, "        /W:c_string      :: Specify WhiteSpace/Ignore String "
           "[Def:\\r]        "},
      {25, "        /X1:c_string     :: Specify Xist True Output String "
           "[Def:1]          "},
  };
  for (const auto& c : cases) {
    // The rows number the lines from 1, as they stand on the screen.
    EXPECT_EQ(lines[c.number - 1], c.text) << "line " << c.number;
  }
}

TEST(VersionLineTest, NamesTheVersion) {
  EXPECT_EQ(VersionLine(), "lorvex 0.16\n");
}

// Only the part after the last slash, backslash or colon counts, so a long folder name is
// harmless. That part is split at its last dot, and it is long with more than 8 characters before
// the dot or more than 3 after it: ABCDEFGH.TX.T has 11 before, EQLOG.TEXT has 4 after.
TEST(IsLongNameTest, Table) {
  struct {
    const char* name;
    bool is_long;
  } cases[] = {
      {"C:\\LOGS\\EQLOG.TXT", false},
      {"ABCDEFGH.TXT", false},
      {"ABCDEFGH", false},
      {"A.B", false},
      {"", false},
      {"C:EQLOG.TXT", false},
      {"ABCDEFGHI.TXT", true},
      {"C:\\LOGS\\LONGLOGNAME.TXT", true},
      {"EQLOG.TEXT", true},
      {"C:EQLOGFILE", true},
      {"ABCDEFGHI", true},
      {"A.B.C", false},          // the last dot splits the component
      {"ABCDEFGH.TX.T", true},   // "ABCDEFGH.TX" before the last dot
      {"C:\\LONGDIRECTORY\\X.TXT", false},
      {"logs/LONGLOGNAME.TXT", true},
      {"/var/longdirectory/x.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLongName(c.name), c.is_long) << c.name;
  }
}

TEST(NulTrimTest, Table) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes, at which a plain literal would end. The row " \0AB\0 " fixes
  // the order of the two trims: the outer blanks shield the NULs from the first pass, then the
  // blanks go and the NULs stay. With the passes swapped the result would be "AB".
  struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\0\0\0"s, ""},
      {""s, ""},
      {"C:\\LOGS\\EQLOG~1.TXT\0\0\0"s, "C:\\LOGS\\EQLOG~1.TXT"},
      {"\0\0 AB C \0"s, "AB C"},
      {"A\0B\0\0"s, "A\0B"s},        // NULs inside stay
      {" \0AB\0 "s, "\0AB\0"s},      // blanks outside the NULs stay first
      {"   "s, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NulTrim(c.in), c.out) << c.in;
  }
}

// --jobs=N sets the workers of the scan (1 to 64); a bad number stops the
// run with status 2, as a bad value of another long option does.
TEST(GetOptionsTest, JobsWord) {
  // 0 stands for "not given", which is why --jobs=0 has to be an error and not a value. The last
  // --jobs wins, and its bad values have a message of their own instead of the one for other long
  // options.
  struct {
    const char* line;
    Action action;
    int jobs;
    const char* source;
    const char* error;
  } cases[] = {
      {"game.log out.csv", Action::Run, 0, "game.log", ""},
      {"--jobs=4 game.log out.csv", Action::Run, 4, "game.log", ""},
      {"game.log --JOBS=1 out.csv /f:damage", Action::Run, 1, "game.log", ""},
      {"game.log --jobs=2 --jobs=64", Action::Run, 64, "game.log", ""},
      {"--jobs=3 --help", Action::Usage, 3, "", ""},
      {"game.log --jobs=0", Action::Error, 0, "",
       "ERROR! Bad Number of Jobs: '--JOBS=0'"},
      {"game.log --jobs=65", Action::Error, 0, "",
       "ERROR! Bad Number of Jobs: '--JOBS=65'"},
      {"game.log --jobs=", Action::Error, 0, "",
       "ERROR! Bad Number of Jobs: '--JOBS='"},
      {"game.log --jobs=x2", Action::Error, 0, "",
       "ERROR! Bad Number of Jobs: '--JOBS=X2'"},
      {"game.log --jobs", Action::Error, 0, "",
       "ERROR! Bad Number of Jobs: '--JOBS'"},
  };
  for (const auto& c : cases) {
    const CmdLine cl = Parse(c.line);
    EXPECT_EQ(cl.action, c.action) << c.line;
    EXPECT_EQ(cl.error, c.error) << c.line;
    // After an error only the action and the message are checked. The row with --help is still
    // compared, so a count read before --help must survive.
    if (c.action == Action::Error) continue;
    EXPECT_EQ(cl.jobs, c.jobs) << c.line;
    EXPECT_EQ(cl.settings.SourceFile, c.source) << c.line;
  }
}

}  // namespace
}  // namespace lorvex
