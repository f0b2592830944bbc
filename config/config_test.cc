/*
 * Checks the configuration reader from line splitting up to compiled routines. Each table test
 * builds an input text, runs it and compares the outcome as text: settings through one descriptive
 * string, failures through their exact message, compiled routines through their entry count and
 * first operand. Almost every run reads from an in-memory file map that also records the names
 * asked for, so no disk is touched; the last test uses a temporary directory to cover real name
 * lookup. The routine name must be in the settings before a configuration is read, because the
 * lookup takes it from there.
 */
#include "config/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/files.h"

namespace lorvex {
namespace {

// Control bytes shown as \xHH so a failing case reads clearly.
std::string Show(const std::string& s) {
  std::string out;
  // Unsigned, because where plain char is signed a byte such as 0xE9 would be negative, pass the
  // test below 32 and be written as an escape.
  for (unsigned char c : s) {
    if (c < 32) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A line end closes a line and opens no further one: "a\n" is one line, while "a\n\n" has a
// second, empty one. "a\r\r\n" is a lone CR followed by a CR LF pair, so it gives "a" and one
// empty line, not two.
TEST(LineSource, LineEndsAndEndOfFile) {
  struct {
    std::string text;
    std::string lines;  // each line, then "$" when AtEnd() after it
  } cases[] = {
      {"a\r\nb\r\n", "[a][b]$"},
      {"a\r\nb", "[a][b]$"},
      {"a\rb\nc", "[a][b][c]$"},
      {"a\n\r\nb\n", "[a][][b]$"},
      {"a\r\r\n", "[a][]$"},
      {"a\n\n", "[a][]$"},
      {"\n", "[]$"},
      {"", "$"},
      {std::string("x\0y\nz", 5), "[x\\x00y][z]$"},  // NUL bytes stay
  };
  for (const auto& c : cases) {
    LineSource src(c.text);
    // Read fails only once the position has reached the end of the text, the same condition AtEnd
    // tests, so each expected string closes with "$".
    std::string got, line;
    while (src.Read(line)) got += "[" + Show(line) + "]";
    if (src.AtEnd()) got += "$";
    EXPECT_EQ(got, c.lines) << "text: " << Show(c.text);
  }
  LineSource src("a\nb");
  std::string line;
  ASSERT_TRUE(src.Read(line));
  // AtEnd turns true together with the last successful Read, not after a failed one. The section
  // loops depend on this: they test it to tell the file's last line from the ones before.
  EXPECT_FALSE(src.AtEnd());
  ASSERT_TRUE(src.Read(line));
  EXPECT_TRUE(src.AtEnd());
  EXPECT_FALSE(src.Read(line));
  // A failed Read still clears its argument, so the "b" of the previous call must be gone.
  EXPECT_EQ(line, "");
}

// Flattens the settings into one line, so a single comparison covers all the option fields and a
// failure shows which one differs. RoutineName is left out, as no option line sets it. A new
// option needs a place here, or the table tests can't see it change.
std::string Describe(const Settings& s) {
  std::ostringstream out;
  out << "C=" << s.CaseSensitive << " I=" << s.IgnoreBlankLines
      << " O=" << s.OutputFormat << " E=" << s.EncodeFormat
      << " L=" << s.MaxFieldSize << " T=[" << Show(s.LineTerminator) << "] S=["
      << Show(s.FieldSeparator) << "] Q=[" << Show(s.QuoteMark) << "] W=["
      << Show(s.WhiteSpace) << "] D="
      << (s.DateFormat == DateLayout::Iso ? "ISO" : "classic") << " F="
      << s.Follow;
  return out.str();
}

// An in-memory file system: the names asked for are recorded.
struct MemFiles {
  // Keyed by the full name as the reader is asked for it, directory included.
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;

  // The returned function holds a pointer to this object, so the MemFiles must outlive it and stay
  // where it is.
  FileReader Reader() {
    return [this](const std::string& name) -> std::optional<std::string> {
      // Recorded before the lookup, so a name that isn't found is listed too.
      asked.push_back(name);
      auto it = files.find(name);
      if (it == files.end()) return std::nullopt;
      return it->second;
    };
  }
};

// Ends in a slash because ReadIniFile joins directory and listed name with nothing between. The
// tests key their files by that plain concatenation, so they count on ResolveName handing such a
// path back unchanged.
constexpr const char* kDir = "/nonexistent-lorvex-dir/";

// What one run leaves behind. When error is set, prog still has its initial state, since it is
// assigned only after the routine's header has been found.
struct IniRun {
  std::optional<ConfigError> error;
  Settings settings;
  Program prog;
};

// The configuration text goes in directly as a LineSource; fs serves only the routine file that
// the text points to.
IniRun RunIni(const std::string& ini, MemFiles& fs,
              const std::string& routine = "DMG") {
  IniRun run;
  run.settings.RoutineName = routine;
  LineSource src(ini);
  run.error = ReadIniFile(src, run.settings, kDir, fs.Reader(), run.prog);
  return run;
}

// With no files and usually no routine list the run ends in a lookup error, which is dropped here:
// the options are applied before the lookup starts.
Settings OptionsOf(const std::string& ini) {
  MemFiles fs;
  return RunIni(ini, fs).settings;
}

using Expect = void (*)(Settings&);

// Each expect function changes default settings into the expected ones; an empty one means the
// line leaves the defaults standing. The whole line is upper-cased before it is split, so
// "QUOTEMARK=x" gives "X", and escapes such as \t reach the decoder as \T and must still work.
// Only the ends of the line are trimmed: in "OUTPUTFORMAT= FIXED" the blank stays in the value,
// which then matches no format name.
TEST(ReadIniFile, OptionLines) {
  struct {
    const char* line;
    Expect expect;
  } cases[] = {
      {"outputformat=fixed", [](Settings& s) { s.OutputFormat = 1; }},
      {"OUTPUTFORMAT=DELIMINATED", [](Settings& s) { s.OutputFormat = 2; }},
      {"OUTPUTFORMAT=Custom", [](Settings& s) { s.OutputFormat = 3; }},
      {"OUTPUTFORMAT=json", [](Settings& s) { s.OutputFormat = 4; }},
      {"OUTPUTFORMAT=2", [](Settings&) {}},
      {"OUTPUTFORMAT=DEFAULT", [](Settings&) {}},
      {"OUTPUTFORMAT=XML", [](Settings&) {}},
      {"OUTPUTFORMAT= FIXED", [](Settings&) {}},
      {"ENCODEFORMAT=cstring", [](Settings& s) { s.EncodeFormat = 1; }},
      {"ENCODEFORMAT=NONE", [](Settings&) {}},
      {"ENCODEFORMAT=1", [](Settings&) {}},
      {"CASESENSITIVE=2", [](Settings& s) { s.CaseSensitive = -1; }},
      {"CASESENSITIVE=-1", [](Settings& s) { s.CaseSensitive = -1; }},
      {"casesensitive=true", [](Settings& s) { s.CaseSensitive = -1; }},
      {"CASESENSITIVE=YES", [](Settings&) {}},
      {"CASESENSITIVE= TRUE", [](Settings&) {}},
      {"IGNOREBLANKLINES=0", [](Settings& s) { s.IgnoreBlankLines = 0; }},
      {"IGNOREBLANKLINES=FALSE", [](Settings& s) { s.IgnoreBlankLines = 0; }},
      {"IGNOREBLANKLINES=ON", [](Settings& s) { s.IgnoreBlankLines = 0; }},
      {"MAXFIELDSIZE=12.5", [](Settings& s) { s.MaxFieldSize = 12; }},
      {"MAXFIELDSIZE=99999", [](Settings& s) { s.MaxFieldSize = 32767; }},
      {"MAXFIELDSIZE=-99999", [](Settings& s) { s.MaxFieldSize = -32768; }},
      {"MAXFIELDSIZE=&H10", [](Settings& s) { s.MaxFieldSize = 16; }},
      {"FIELDSEPARATOR==", [](Settings& s) { s.FieldSeparator = "="; }},
      {"FIELDSEPARATOR=\\t", [](Settings& s) { s.FieldSeparator = "\t"; }},
      {"FIELDSEPARATOR=;", [](Settings& s) { s.FieldSeparator = ";"; }},
      {"QUOTEMARK=x", [](Settings& s) { s.QuoteMark = "X"; }},
      {"LINETERMINATOR=", [](Settings& s) { s.LineTerminator = ""; }},
      {"LINETERMINATOR=\\n", [](Settings& s) { s.LineTerminator = "\n"; }},
      {"WHITESPACE=\\x09 ", [](Settings& s) { s.WhiteSpace = "\t"; }},
      {"  QUOTEMARK='  ", [](Settings& s) { s.QuoteMark = "'"; }},
      {"DATEFORMAT=ISO", [](Settings& s) { s.DateFormat = DateLayout::Iso; }},
      {"dateformat=iso", [](Settings& s) { s.DateFormat = DateLayout::Iso; }},
      {"DATEFORMAT=ISO8601", [](Settings&) {}},
      {"DATEFORMAT= ISO", [](Settings&) {}},
      {"DATEFORMAT=DEFAULT", [](Settings&) {}},
      {"follow=1", [](Settings& s) { s.Follow = -1; }},
      {"FOLLOW=TRUE", [](Settings& s) { s.Follow = -1; }},
      {"FOLLOW=0", [](Settings&) {}},
      {"FOLLOW=NO", [](Settings&) {}},
      // Not option lines.
      {"CASESENSITIVE =1", [](Settings&) {}},
      {";MAXFIELDSIZE=10", [](Settings&) {}},
      {"   ;MAXFIELDSIZE=10", [](Settings&) {}},
      {"MAXFIELDSIZE 10", [](Settings&) {}},
      {"ROUTINE=X", [](Settings&) {}},
  };
  for (const auto& c : cases) {
    Settings want;
    want.RoutineName = "DMG";
    c.expect(want);
    // The empty line closes the section, so nothing but the tested line is applied.
    std::string ini = std::string("[OPTIONS]\n") + c.line + "\n\n";
    EXPECT_EQ(Describe(OptionsOf(ini)), Describe(want)) << "line: " << c.line;
    Settings direct;
    direct.RoutineName = "DMG";
    // The same line without a section around it must give the same settings, which holds because
    // ApplyOptionLine does its own trimming and upper-casing.
    ApplyOptionLine(c.line, direct);
    EXPECT_EQ(Describe(direct), Describe(want)) << "line: " << c.line;
  }
}

// The section loop reads a line, applies it and only then tests for a blank line or the end. So
// "MAXFIELDSIZE=5" counts even as the file's last line, unlike a routine's last line, which is
// never compiled. Without a header the search runs to the end of the file and leaves nothing to
// apply.
TEST(ReadIniFile, OptionsSection) {
  struct {
    const char* ini;
    Expect expect;
  } cases[] = {
      // Lines before the header are skipped; the header may be indented.
      {"MAXFIELDSIZE=1\n  [options]  \nMAXFIELDSIZE=2\n\n",
       [](Settings& s) { s.MaxFieldSize = 2; }},
      // A key twice takes its last value.
      {"[OPTIONS]\nMAXFIELDSIZE=3\nMAXFIELDSIZE=4\n\n",
       [](Settings& s) { s.MaxFieldSize = 4; }},
      // A spaces-only line ends the section; a tab line does not.
      {"[OPTIONS]\nMAXFIELDSIZE=3\n   \nMAXFIELDSIZE=4\n",
       [](Settings& s) { s.MaxFieldSize = 3; }},
      {"[OPTIONS]\nMAXFIELDSIZE=3\n\t\nMAXFIELDSIZE=4\n\n",
       [](Settings& s) { s.MaxFieldSize = 4; }},
      // The file's last line is still applied.
      {"[OPTIONS]\nMAXFIELDSIZE=5", [](Settings& s) { s.MaxFieldSize = 5; }},
      {"[OPTIONS]\r\nQUOTEMARK=q\r\n\r\n",
       [](Settings& s) { s.QuoteMark = "Q"; }},
      // No [OPTIONS] header: nothing applies.
      {"MAXFIELDSIZE=5\n[OPTION]\nMAXFIELDSIZE=6\n\n", [](Settings&) {}},
      {"", [](Settings&) {}},
  };
  for (const auto& c : cases) {
    Settings want;
    want.RoutineName = "DMG";
    c.expect(want);
    EXPECT_EQ(Describe(OptionsOf(c.ini)), Describe(want)) << "ini: " << c.ini;
  }
}

TEST(ReadIniFile, OptionsReplaceSwitchValuesOnly) {
  // The CSV rule is not applied again: OUTPUTFORMAT changes only itself.
  MemFiles fs;
  // Built by hand rather than through RunIni, which can preset only the routine name.
  IniRun run;
  run.settings.RoutineName = "DMG";
  run.settings.FieldSeparator = "|";
  run.settings.CaseSensitive = -1;
  LineSource src("[OPTIONS]\nOUTPUTFORMAT=CSV\n\n");
  // The result is ignored: the text has no routine list, so the call fails after the options have
  // been applied.
  ReadIniFile(src, run.settings, kDir, fs.Reader(), run.prog);
  EXPECT_EQ(run.settings.FieldSeparator, "|");
  EXPECT_EQ(run.settings.CaseSensitive, -1);
  // CSV is the first name in the format list, hence index 0.
  EXPECT_EQ(run.settings.OutputFormat, 0);
}

// The closing empty line matters: without it FIND would be the file's last line and would not be
// compiled.
const std::string kRoutine = "[DMG]\nFIND,Hit\n\n";

// The empty line after the option keeps the options section from running on into [ROUTINES], and
// FUNCTIONS has to precede the entries for them to be searched. The list brings its own line ends.
std::string Ini(const std::string& list) {
  return "[OPTIONS]\nMAXFIELDSIZE=7\n\n[ROUTINES]\nFUNCTIONS\n" + list;
}

// The message shows the directory joined to the listed name, before ResolveName has worked on it.
std::string NotFound(const std::string& file) {
  return std::string("ERROR! Parse Routine 'DMG' Not Found! in \n'") + kDir +
         file + "'\n";
}

// Walks through the lookup in order: list entry, opening the file, header. An entry is split at
// its first "=" and first ",", so "3=DMG,r.ini,x" gives the name "DMG" and the file "r.ini,x",
// while "3,DMG=routines.ini" has its comma first and is no entry. The header is matched as a
// prefix with its closing bracket, so "[DMG] ; damage" fits and "[DMGX]" does not.
TEST(ReadIniFile, RoutineLookup) {
  const std::string none = "Couldn't Find Routine: 'DMG'\n";
  struct {
    std::string ini;
    std::map<std::string, std::string> files;  // names below kDir
    std::string error;                         // empty: compiled
    std::string first;  // the text of Op1 of entry 0 when compiled
  } cases[] = {
      {Ini("3=dmg,routines.ini\n"), {{"routines.ini", kRoutine}}, "", "Hit"},
      // The blank belongs to the name.
      {Ini("3= DMG,routines.ini\n"), {{"routines.ini", kRoutine}}, none, ""},
      {Ini("3=DMG ,routines.ini\n"), {{"routines.ini", kRoutine}}, none, ""},
      // The blank belongs to the file name.
      {Ini("3=DMG, routines.ini\n"), {{" routines.ini", kRoutine}}, "", "Hit"},
      // The first entry wins.
      {Ini("1=DMG,a.ini\n2=DMG,b.ini\n"),
       {{"a.ini", "[DMG]\nFIND,A\n\n"}, {"b.ini", "[DMG]\nFIND,B\n\n"}},
       "",
       "A"},
      {Ini("1=OTHER,a.ini\n2=DMG,b.ini\n"),
       {{"a.ini", "[DMG]\nFIND,A\n\n"}, {"b.ini", "[DMG]\nFIND,B\n\n"}},
       "",
       "B"},
      // Lines that are no entry.
      {Ini("3=DMG\n"), {}, none, ""},
      {Ini("3,DMG=routines.ini\n"), {{"routines.ini", kRoutine}}, none, ""},
      {Ini(";3=DMG,routines.ini\n  ;3=DMG,routines.ini\n"),
       {{"routines.ini", kRoutine}},
       none,
       ""},
      // The file name runs to the end of the line.
      {Ini("3=DMG,r.ini,x\n"), {{"r.ini,x", kRoutine}}, "", "Hit"},
      // Entries before the FUNCTIONS line are not searched.
      {"[OPTIONS]\n\n[ROUTINES]\n1=DMG,wrong.ini\n functions here\n"
       "2=DMG,right.ini\n",
       {{"wrong.ini", "[DMG]\nFIND,W\n\n"}, {"right.ini", "[DMG]\nFIND,R\n\n"}},
       "",
       "R"},
      {"[OPTIONS]\n\n[ROUTINES]\n1=DMG,wrong.ini\n",
       {{"wrong.ini", kRoutine}},
       none,
       ""},
      {"[OPTIONS]\n\n1=DMG,r.ini\nFUNCTIONS\n2=DMG,r.ini\n",
       {{"r.ini", kRoutine}},
       none,
       ""},
      // Without [OPTIONS] the whole file is read looking for it.
      {"[ROUTINES]\nFUNCTIONS\n1=DMG,r.ini\n", {{"r.ini", kRoutine}}, none, ""},
      // Without a blank line the options section swallows [ROUTINES].
      {"[OPTIONS]\n[ROUTINES]\nFUNCTIONS\n1=DMG,r.ini\n",
       {{"r.ini", kRoutine}},
       none,
       ""},
      // The routine file cannot be opened.
      {Ini("1=DMG,missing.ini\n"),
       {},
       std::string("ERROR! Couldn't Open Ini File '") + kDir + "missing.ini'\n",
       ""},
      // Header lines.
      {Ini("1=DMG,r.ini\n"),
       {{"r.ini", "[X]\nFIND,X\n\n[DMG] ; damage\nFIND,Hit\n\n"}},
       "",
       "Hit"},
      {Ini("1=DMG,r.ini\n"), {{"r.ini", "   [dmg]\nFIND,Hit\n\n"}}, "", "Hit"},
      {Ini("1=DMG,r.ini\n"),
       {{"r.ini", "[DMGX]\nFIND,X\n\n"}},
       NotFound("r.ini"),
       ""},
      {Ini("1=DMG,r.ini\n"),
       {{"r.ini", "[DMGX]\nFIND,X\n\n[DMG]\nFIND,Hit\n\n"}},
       "",
       "Hit"},
      {Ini("1=DMG,r.ini\n"),
       {{"r.ini", "FIND,X\n[DMG]"}},
       NotFound("r.ini"),
       ""},
      {Ini("1=DMG,r.ini\n"),
       {{"r.ini", "FIND,X\n[DMG]\r\n"}},
       NotFound("r.ini"),
       ""},
      {Ini("1=DMG,r.ini\n"), {{"r.ini", ""}}, NotFound("r.ini"), ""},
  };
  for (const auto& c : cases) {
    MemFiles fs;
    for (const auto& [name, text] : c.files) fs.files[kDir + name] = text;
    IniRun run = RunIni(c.ini, fs);
    EXPECT_EQ(run.error ? run.error->message : "", c.error) << "ini: " << c.ini;
    // Entry 0 is looked at only after a successful compile, so an unexpected error shows up as a
    // message mismatch and nothing more.
    if (c.error.empty() && !run.error) {
      ASSERT_EQ(run.prog.RecCount(), 1) << "ini: " << c.ini;
      EXPECT_EQ(run.prog.Text(0, 1), c.first) << "ini: " << c.ini;
    }
  }
}

// The list line "1=DMG,Lorvex.Ini" doesn't begin with "[DMG]", so the header search passes over it
// and stops at the real section further down.
TEST(ReadIniFile, ConfigurationFileAsItsOwnRoutineFile) {
  const std::string ini =
      "[OPTIONS]\nMAXFIELDSIZE=9\n\n[ROUTINES]\nFUNCTIONS\n1=DMG,Lorvex.Ini\n\n"
      "[DMG]\nLINE,x\nLINC\n\n";
  MemFiles fs;
  fs.files[std::string(kDir) + "Lorvex.Ini"] = ini;
  IniRun run = RunIni(ini, fs);
  ASSERT_FALSE(run.error) << run.error->message;
  // One request only: the first reading came from the LineSource, and the routine text is fetched
  // afresh and searched from its start.
  EXPECT_EQ(fs.asked,
            std::vector<std::string>{std::string(kDir) + "Lorvex.Ini"});
  EXPECT_EQ(run.settings.MaxFieldSize, 9);
  EXPECT_EQ(run.prog.RecCount(), 2);
  // LINC looks one line ahead, which raises the window top from its base of 2 to 3.
  EXPECT_EQ(run.prog.WinTop, 3);
}

// Both names are upper-cased for the comparison, while messages keep the spelling given. In
// "2=,e.ini" nothing stands between "=" and ",", so the entry name is empty and the header looked
// for is "[]".
TEST(ReadIniFile, RoutineNamesAsTheyCome) {
  struct {
    std::string routine;
    std::string list;
    std::string error;
  } cases[] = {
      // An empty routine name matches only an empty entry name.
      {"", "1=DMG,r.ini\n", "Couldn't Find Routine: ''\n"},
      {"", "1=DMG,r.ini\n2=,e.ini\n", ""},
      // The message shows the name as given.
      {"Dmg", "1=X,r.ini\n", "Couldn't Find Routine: 'Dmg'\n"},
      {"Dmg", "1=dMG,r.ini\n", ""},
  };
  for (const auto& c : cases) {
    MemFiles fs;
    // Both files are there in every case, so a failure can't come from a missing file.
    fs.files[std::string(kDir) + "r.ini"] = "[DMG]\nHOME\n\n";
    fs.files[std::string(kDir) + "e.ini"] = "[]\nHOME\n\n";
    IniRun run = RunIni(Ini(c.list), fs, c.routine);
    EXPECT_EQ(run.error ? run.error->message : "", c.error)
        << "routine '" << c.routine << "' list " << c.list;
  }
}

// A routine file named on the command line: its routine is found by its
// header alone, or is the file's first one when no name is given.
TEST(ReadRoutineFile, SectionByNameOrFirst) {
  const std::string file = "My/Parse.Ini";
  // Starts with the quote that closes the routine name, so a case can put its own name in front.
  const std::string not_found = "' Not Found! in \n'" + file + "'\n";
  struct {
    std::string routine;  // RoutineName before
    std::string text;     // nullopt-like: "<none>" for a file that is missing
    std::string error;    // empty: compiled
    // Compared only on success. In the "[LAST]" case the name has already been stored when the
    // header search fails, which is why the message can show it. A name given beforehand keeps its
    // case ("Dmg"); one taken from the file is upper-cased ("FIRST").
    std::string name;     // RoutineName after
    std::string first;    // the text of Op1 of entry 0 when compiled
  } cases[] = {
      {"DMG", "[X]\nFIND,X\n\n[dmg]\nFIND,Hit\n\n", "", "DMG", "Hit"},
      {"Dmg", "[DMG] ; hits\nFIND,Hit\n\n", "", "Dmg", "Hit"},
      {"DMG", "[X]\nFIND,X\n\n", "ERROR! Parse Routine 'DMG" + not_found, "",
       ""},
      // Without a name: the first section, passing over a configuration's.
      {"", "; routines\n[First] ; one\nFIND,A\n\n[SECOND]\nFIND,B\n\n", "",
       "FIRST", "A"},
      {"", "[OPTIONS]\nX=1\n\n [routines]\nFUNCTIONS\n\n[R]\nFIND,R\n\n",
       "", "R", "R"},
      {"", "[]\nFIND,E\n\n", "", "", "E"},
      {"", "FIND,A\n[no end\n\n", "ERROR! No Parse Routine Found! in \n'" +
       file + "'\n", "", ""},
      {"", "", "ERROR! No Parse Routine Found! in \n'" + file + "'\n", "", ""},
      // A header on the file's last line starts no routine.
      {"", "[LAST]", "ERROR! Parse Routine 'LAST" + not_found, "", ""},
      {"DMG", "<none>", "ERROR! Couldn't Open Ini File '" + file + "'\n", "",
       ""},
  };
  for (const auto& c : cases) {
    MemFiles fs;
    // A missing file and an empty one fail differently: the first can't be opened, the second
    // opens but holds no routine.
    if (c.text != "<none>") fs.files[file] = c.text;
    Settings settings;
    settings.RoutineName = c.routine;
    Program prog;
    std::optional<ConfigError> err =
        ReadRoutineFile(file, settings, fs.Reader(), prog);
    // The path skips ResolveName, and the file is read once even when its first routine must be
    // found, since both steps work on the same text.
    EXPECT_EQ(fs.asked, std::vector<std::string>{file});  // as given
    EXPECT_EQ(err ? err->message : "", c.error) << c.text;
    if (!err) {
      EXPECT_EQ(settings.RoutineName, c.name) << c.text;
      ASSERT_EQ(prog.RecCount(), 1) << c.text;
      EXPECT_EQ(prog.Text(0, 1), c.first) << c.text;
    }
  }
}

// A temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "lorvex-config-XXXXXX")
            .string();
    // mkdtemp writes the generated name over the six X characters in place, so it needs the
    // string's own writable buffer.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code reports a failed removal there instead of throwing, as an
    // exception leaving a destructor would end the program.
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& rel, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    // Opening a stream for writing doesn't create directories, so "Sub" has to exist first.
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps the CR LF pairs as given. The stream is a temporary, so the file is
    // flushed and closed by the end of this statement, before anything reads it.
    std::ofstream(p, std::ios::binary) << text;
  }

 private:
  std::string path_;
};

// The same file must be found with "/" or "\" and in other letter case, while an error shows the
// name as the list spells it. A directory in place of a file, as in "1=DMG,Sub", counts as one
// that can't be opened.
TEST(ReadIniFile, RoutineFileNamesOnDisk) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  dir.Write("Sub/Routines.INI", "[DMG]\r\nFIND,Disk\r\n\r\n");
  struct {
    std::string list;
    std::string error;
  } cases[] = {
      {"1=DMG,Sub/Routines.INI\n", ""},
      {"1=DMG,Sub\\Routines.INI\n", ""},
      {"1=DMG,sub\\routines.ini\n", ""},
      {"1=DMG,SUB/ROUTINES.INI\n", ""},
      {"1=DMG,sub\\missing.ini\n",
       "ERROR! Couldn't Open Ini File '" + dir.path() + "/sub\\missing.ini'\n"},
      {"1=DMG,Sub\n",
       "ERROR! Couldn't Open Ini File '" + dir.path() + "/Sub'\n"},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.RoutineName = "DMG";
    Program prog;
    LineSource src(Ini(c.list));
    // Uses the real file reader, and adds the slash because the directory name comes without one.
    std::optional<ConfigError> err =
        ReadIniFile(src, settings, dir.path() + "/", ReadWholeFile, prog);
    EXPECT_EQ(err ? err->message : "", c.error) << c.list;
    if (!err) {
      ASSERT_EQ(prog.RecCount(), 1) << c.list;
      EXPECT_EQ(prog.Text(0, 1), "Disk");
    }
  }
}

}  // namespace
}  // namespace lorvex
