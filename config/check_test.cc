/*
 * Feeds small Lorvex.Ini and routine texts, held in memory, through the real reader and compiler
 * and compares the findings of the checks with tables of expected ones. Load runs ReadIniFile
 * once, which fills a trace, the settings and a program; CheckConfig and CheckRoutineLines then
 * work from the trace, and CheckEntries from the trace and program of that same load.
 * CheckRunFiles takes hand-made settings and a fake file probe instead, so it needs no load.
 * ExpectFindings is the shared comparison: number of findings, their order, their line and a part
 * of their text.
 */
#include "config/check.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/trace.h"

namespace lorvex {
namespace {

// Each finding as "LINE: TEXT" ("-: TEXT" for the command line).
std::vector<std::string> Lines(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& f : findings) {
    out.push_back((f.file.empty() ? std::string("-") : std::to_string(f.line)) +
                  ": " + f.text);
  }
  return out;
}

// Every expected entry ("LINE: part of the text") in order, one per finding.
void ExpectFindings(const std::vector<Finding>& got,
                    const std::vector<std::string>& want,
                    const std::string& input) {
  const std::vector<std::string> lines = Lines(got);
  std::string shown;
  for (const std::string& l : lines) shown += "\n  " + l;
  // The loop below indexes lines by the positions of want, so a shorter result must stop here.
  // ASSERT leaves this helper alone and not the calling test: the caller's loop goes on with its
  // next case, which is why input is printed to tell the cases apart.
  ASSERT_EQ(lines.size(), want.size()) << input << "\ngot:" << shown;
  for (size_t k = 0; k < want.size(); ++k) {
    // The first ": " is the cut, so the text may hold more of them. An expected entry must contain
    // one: without it find gives npos, line becomes the whole entry and colon + 2 wraps round to
    // 1.
    const size_t colon = want[k].find(": ");
    const std::string line = want[k].substr(0, colon);
    const std::string part = want[k].substr(colon + 2);
    EXPECT_TRUE(lines[k].starts_with(line + ": ") &&
                lines[k].find(part) != std::string::npos)
        << input << "\nwant " << want[k] << "\ngot:" << shown;
  }
}

// The blank line after [OPTIONS] is needed, since that section ends nowhere else and the routine
// list would be read as option lines. The entry's file r.ini is looked for as /d/r.ini, the one
// path that Load can serve.
constexpr const char* kIni =
    "[OPTIONS]\n\n[ROUTINES]\nFUNCTIONS\n1=R,r.ini\n";

// Trace and program stay together because a traced line refers to its compiled entry by index; a
// trace from one load says nothing about the program of another. ok stays false unless the read
// succeeds.
struct Loaded {
  LoadTrace trace;
  Settings settings;
  Program prog;
  bool ok = false;
};

// Loads routine R of the routine file text (header on line 1) through
// Lorvex.Ini text ini.
Loaded Load(const std::string& ini, const std::string& routines,
            const std::string& name = "R") {
  Loaded l;
  // Must be set before the read: ReadIniFile gets the wanted routine through the settings and by
  // no other argument.
  l.settings.RoutineName = name;
  LineSource src(ini);
  // Stands in for the disk. It holds routines by reference, which is fine as long as it is used
  // within this call.
  auto read = [&routines](const std::string& path)
      -> std::optional<std::string> {
    // The path must match exactly. An entry written as "1=R, r.ini" asks for "/d/ r.ini", gets
    // nothing and so produces the finding about a file that cannot be opened.
    if (path == "/d/r.ini") return routines;
    return std::nullopt;
  };
  // A result that tests true means failure, hence the negation. Passing the trace makes the reader
  // record what it saw; the findings are built from that record.
  l.ok = !ReadIniFile(src, l.settings, "/d/", read, l.prog, &l.trace);
  return l;
}

TEST(CheckRoutineLines, LinesThatGiveNoEntryAndTheRoutinesEnd) {
  struct {
    std::string routine;  // after the header line [R]
    std::vector<std::string> want;
  } cases[] = {
      {"FIND,x,1\nHOME\nFEND\n\n", {}},
      {"FIND,x,1\nFORM,a,b\nHOMX\nHELLO\n\n",
       {"3: did you mean FROM?", "4: did you mean HOME?",
        "5: unknown command 'HELLO'"}},
      {" HOME\nHOME \n\tHOME\n  HOME \nLINE,x\n\n",
       {"2: a blank before the mnemonic HOME makes",
        "3: a blank after the mnemonic HOME makes",
        "4: a blank before the mnemonic HOME", "5: blanks before and after"}},
      {"HOME ; reset\nFEND end\nLINE,x\n\n",
       {"2: the comment after HOME is part of its first token",
        "3: text after the mnemonic FEND without a comma"}},
      {"HOME\n\t \n\t; note\n  ; fine\nLINE,x\n\n",
       {"3: a line of blanks and tabs is no blank line",
        "4: a tab before ';' makes this no comment line"}},
      // A blank line that cuts the routine short names the lines lost.
      {"HOME\n\nFEND\n; c\nLINE,x\n\n   \nfind,y,1\n[NEXT]\nFEND\n\n",
       {"3: the 3 command lines after it (lines 4 to 9) are never compiled"}},
      {"HOME\n\nFEND\n[NEXT]\n", {"3: the command line 4 after it is"}},
      {"HOME\n\n; only comments\nnot a command\n\n", {}},
      // The file's last line.
      {"HOME\nFEND", {"3: the file's last line is never compiled, so 'FEND'"}},
      {"HOME\nFEND\n", {"3: the file's last line is never compiled"}},
      {"HOME\n; last", {}},
      {"HOME\n[NEXT]", {}},
      {"\nHOME\n\n",
       {"2: this blank line ends routine R: the command line 3 after it"}},
      {"\n\n", {"1: routine R has no entries"}},
  };
  for (const auto& c : cases) {
    const Loaded l = Load(kIni, "[R]\n" + c.routine);
    // Ends the whole test, as the trace of a failed load would make the comparisons that follow
    // meaningless.
    ASSERT_TRUE(l.ok) << c.routine;
    ExpectFindings(CheckRoutineLines(l.trace, "R"), c.want, c.routine);
  }
}

TEST(CheckRoutineLines, OperandsAsTheyWereCut) {
  // Cut counts an operand as given when the token before it was followed by another. For
  // "FROM,a,b,c,d,e" the three operands read count 3 and the loop over the rest adds d and e,
  // which makes the 5 in the message. For "FROM,a" the count stays at 1 although three tokens are
  // cut, so the end marker is reported as lacking; the optional name is not.
  struct {
    std::string line;  // line 2, after [R]
    std::vector<std::string> want;
  } cases[] = {
      {"UPTO,' p',Name", {}},
      {"LINE,,Name", {}},
      {"LINE,", {}},
      {"FROM,a,b,'x, y'", {}},
      {"UPTO,;,N", {}},  // a ';' marker
      {"CONC,1;2", {}},
      {"UPTO,' points,Damage",
       {"2: operand 1 (end marker) opens a ' quote that is never closed: it "
        "runs to the line end as ' points,Damage', and the operands after it "
        "read as empty"}},
      {"FIND,says, ',1",
       {"2: operand 2 (count) opens a ' quote that is never closed: it runs "
        "to the line end as ',1', which reads as 0"}},
      {"FROM,a,\"b", {"2: operand 2 (end marker) opens a \" quote"}},
      {"LINE,Tobben's,1",
       {"2: operand 1 (trigger) opens a ' quote",
        "2: the text 'Tobben' before the quote of operand 1"}},
      {"FROM,'[' ']',Time",
       {"2: the text ' ']'' after the closing quote of operand 1 (start "
        "marker) is dropped"}},
      {"FROM,[,],Time ; the time",
       {"2: operand 3 (name) is 'Time ; the time': ';' starts a comment"}},
      {"UPTO,' p';note", {"2: operand 2 (name) is ';note'"}},
      {"LINE,error ; x", {"2: operand 1 (trigger) is 'error ; x'"}},
      {"FIND,x,1 ; once",
       {"2: operand 2 (count) '1 ; once' holds a comment: ';' starts one "
        "only at the start of a line (the number still reads as 1)"}},
      {"MSTR,x,2", {"2: operand 1 (start column) 'x' is no number: it reads as 0"}},
      {"LNRT,99999", {"2: lies outside -32768 to 32767: it reads as 32767"}},
      {"HOME,1", {"2: HOME reads 0 operands; the line gives 1: '1' is ignored"}},
      {"FALS,Name", {"2: FALS reads 0 operands; the line gives 1"}},
      {"HOME, ; back",
       {"2: ' ; back' is ignored (';' starts a comment only at the start"}},
      {"FROM,a,b,c,d,e",
       {"2: FROM reads 3 operands (start marker, end marker, name); the line "
        "gives 5: 'd,e' is ignored"}},
      {"FROM,a", {"2: FROM lacks its end marker: it reads as empty"}},
      {"XIST,t", {"2: XIST lacks its first line and last line: they read as 0"}},
      {"LKUP,2", {"2: LKUP lacks its key column and lookup file: they read "
                  "as empty or 0"}},
      {"FIND", {"2: FIND lacks its text"}},  // the count has its own finding
  };
  for (const auto& c : cases) {
    const Loaded l = Load(kIni, "[R]\n" + c.line + "\n\n");
    ASSERT_TRUE(l.ok) << c.line;
    ExpectFindings(CheckRoutineLines(l.trace, "R"), c.want, c.line);
  }
}

TEST(CheckEntries, WhatTheEntriesDo) {
  // A HOME before UNTL does not serve a FROM inside the loop, because the loop's later lines do
  // not pass it again; nor does one inside an earlier loop. HOME sets the scan position but is no
  // capture, so UPTO after it is still reported. In "CONC,1;;5;x" items 2 and 4 share one finding,
  // and item 5 reaches from entry 1 to -4.
  struct {
    std::string routine;  // after [R]; each entry on its own line
    std::vector<std::string> want;
  } cases[] = {
      {"FIND,x,1\nHOME\nLNRT,-1\nFROM,[,],T\nUPTO,' ',U\nFEND\n", {}},
      // FIND and SKIP counts.
      {"FIND,x\nFEND\n",
       {"2: FIND without a count searches nothing and sets the FIND flag on "
        "every line: it matches every line"}},
      {"FIND,x,0\n", {"2: FIND with count 0 searches nothing and sets"}},
      {"FIND,x,-2\n", {"2: FIND with count -2 searches nothing and never"}},
      {"SKIP,x\n", {"2: SKIP without a count searches nothing and reads no"}},
      {"SKIP,x,0\n", {"2: SKIP with count 0"}},
      // Positions carried over from the previous line.
      {"FROM,a,b\n", {"2: FROM reads the scan position, which carries over "
                      "from the previous line (no HOME, LEND or capture "
                      "before it on the pass): it searches after"}},
      {"AFTR,a,b\nBFOR,a,b\n", {"2: AFTR reads the scan position"}},
      {"LNRT,-1\nFROM,a,b\n", {"2: LNRT reads the scan position"}},
      {"LNLT,2\n", {"2: LNLT reads the scan position"}},
      {"MSTR,1,5\nMSTR,0,3\n", {"3: MSTR reads the scan position"}},
      {"LEND\nBFOR,a,b\nMSTR,0,0\n", {}},
      {"EACH,t,a,b\nAFTR,a,b\nUPTO,x\n", {}},
      {"HOME\nUPTO,x\n", {"3: UPTO has no capture before it on the pass: it "
                          "starts where the last capture of the previous "
                          "line ended"}},
      {"LINE,x\nONUP,y\n", {"3: ONUP has no capture before it"}},
      {"HOME\nUNTL,END\nFROM,a,b\nUEND\n",
       {"4: FROM reads the scan position, which carries over from the loop's "
        "previous line (no HOME, LEND or capture between the UNTL of line 3 "
        "and it)"}},
      {"FROM,a,b\nUNTL,END\nUPTO,x\nUEND\n",
       {"2: FROM reads", "4: UPTO has no capture between the UNTL of line 3"}},
      {"HOME\nUNTL,END\nHOME\nFROM,a,b\nUEND\n", {}},
      {"HOME\nUNTL,E\nUEND\nFROM,a,b\n", {}},
      {"UNTL,E\nHOME\nUEND\nUNTL,F\nFROM,a,b\nUEND\n",
       {"6: FROM reads the scan position, which carries over from the loop's"}},
      // Guard jumps.
      {"ONGO,2\nHOME\n", {}},  // just past the last entry: ends the pass
      {"ONGO,3\nHOME\n", {"2: ONGO,3 jumps to entry 3, past the end of the "
                          "routine (entries 0 to 1, one per compiled line)"}},
      {"HOME\nNOGO,-2\n", {"3: NOGO,-2 jumps to entry -1, before the first"}},
      {"ONFI,0\n", {"2: ONFI with jump 0 never jumps"}},
      {"HOME\nONEA,-1\n", {}},
      // CONC offsets.
      {"LINE,x\nCONC,1\n", {}},
      {"LINE,x\nCONC,1;;5;x\n",
       {"3: CONC item 2 '' (and 1 more like it) is 0, empty or no number",
        "3: CONC item 3 '5' reaches back past entry 0 (this CONC is entry 1)"}},
      {"HOME\nCONC,1\n", {"3: CONC item 1 '1' names HOME (line 2), which "
                          "never holds a text"}},
      // Group counts.
      {"APND,1\nLINE,x\n", {}},
      {"APND,3\nLINE,x\n", {"2: APND,3 takes the next 3 entries, but only 1 "
                            "follows"}},
      {"FRST,0\nLINE,x\n", {"2: FRST,0 takes no entries: its field is always "
                            "empty"}},
      {"IGNR,-1\nLINE,x\n", {"2: IGNR,-1 counts as 0 and takes no entries: it "
                             "hides nothing"}},
      // Converting entries and their partners.
      {"LINE,x\nDATE,M2/D2/Y4\nCONC,2\n", {}},
      {"VALU,0,C\nLINE,x\n", {}},
      {"SLCT,1,none,a;b\n", {"2: SLCT is the last entry"}},
      {"DATE,Y4\nHOME\n", {"2: DATE converts the text of the entry after it, "
                           "HOME (line 3), which captures no field"}},
      // DATE patterns.
      {"DATE,'D3 M3 D2 H2:N2:S2 Y4'\nLINE,x\n", {}},
      {"DATE\nLINE,x\n", {"2: DATE has no pattern"}},
      {"DATE,'M3 D2 H2:N2:S2'\nLINE,x\n",
       {"2: DATE pattern 'M3 D2 H2:N2:S2' reads no year (no Y2 or Y4)"}},
      {"DATE,YYYY-MM-DD\nLINE,x\n",
       {"2: DATE pattern 'YYYY-MM-DD': 'YY', 'MM', 'DD' are no codes"}},
      {"DATE,M2/D2/Y3\nLINE,x\n", {"2: 'Y3' is no code"}},
      {"DATE,Y4-M2-D2TH2:N2:S2\nLINE,x\n", {}},  // T is a plain literal
      // Lookup files and columns.
      {"LKUP,2,1,here.csv\nLINE,x\n", {}},
      {"LKUP,2,1,gone.csv\nLINE,x\n",
       {"2: the lookup file 'gone.csv' cannot be opened"}},
      {"LKUP,0,0,here.csv\nLINE,x\n",
       {"2: LKUP key column 0 matches no line",
        "2: LKUP result column 0 gives an empty text"}},
  };
  for (const auto& c : cases) {
    // A case ends its last entry with a newline itself, so one more is enough for the blank line
    // that ends the routine.
    const Loaded l = Load(kIni, "[R]\n" + c.routine + "\n");
    ASSERT_TRUE(l.ok) << c.routine;
    ExpectFindings(CheckEntries(l.prog, l.trace,
                                [](std::string_view name) {
                                  // One name can be opened, so gone.csv gives its finding without
                                  // a look at the disk.
                                  return name == "here.csv";
                                }),
                   c.want, c.routine);
  }
}

TEST(CheckConfig, OptionLinesAndTheRoutineList) {
  // Holds no blank line of its own in front: a case must add the one that ends [OPTIONS], or leave
  // it out to show that "[ROUTINES]" is then read as an option line.
  const std::string list = "[ROUTINES]\nFUNCTIONS\n1=R,r.ini\n";
  struct {
    std::string ini;
    // Maps a switch's prefix to the switch as it was typed, which the message quotes. A key that
    // replaces a default is no finding: OUTPUTFORMAT=CSV is reported when "/O:" is in the map and
    // passes when the map is empty. /F: and /H: have no key in these cases and stay silent.
    std::map<std::string, std::string> typed;
    std::vector<std::string> want;
  } cases[] = {
      {"[OPTIONS]\nOUTPUTFORMAT=CSV\n; OUTPUTFORMAT=FIXED\n\n" + list, {}, {}},
      {"; top\n[OPTIONS]\nOUTPUTFORMAT=CSV\n\n" + list,
       {{"/O:", "/O:4"}},
       {"3: OUTPUTFORMAT=CSV replaces /O:4"}},
      {"[OPTIONS]\ncaseSensitive=1\nIGNOREBLANKLINES=0\nOUTPUTFORMAT=FIXED\n"
       "ENCODEFORMAT=NONE\nMAXFIELDSIZE=3\nLINETERMINATOR=\\n\n"
       "FIELDSEPARATOR=;\nQUOTEMARK='\nWHITESPACE=\\t\n\n" + list,
       {{"/C:", "/C:0"}, {"/I:", "/I:1"}, {"/O:", "/O:2"}, {"/E:", "/E:1"},
        {"/L:", "/L:9"}, {"/T:", "/T:X"}, {"/S:", "/S:,"}, {"/Q:", "/Q:\""},
        {"/W:", "/W:"}, {"/F:", "/F:R"}, {"/H:", "/H:1"}},
       {"2: caseSensitive=1 replaces /C:0", "3: replaces /I:1",
        "4: replaces /O:2", "5: replaces /E:1", "6: replaces /L:9",
        "7: replaces /T:X", "8: replaces /S:,", "9: replaces /Q:\"",
        "10: replaces /W:"}},
      {"[OPTIONS]\nCASESENSITIVE =1\nOUTPUTFORMAT= FIXED\nFOO=1\nCSV\n\n" +
           list,
       {},
       {"2: the blank before '=' is part of the key 'CASESENSITIVE ', which "
        "is no key: the line is ignored; write CASESENSITIVE=1",
        "3: the blank after '=' is part of the value ' FIXED'; write "
        "OUTPUTFORMAT=FIXED",
        "4: unknown key 'FOO': the line is ignored",
        "5: no '=' in 'CSV': the option line is ignored"}},
      // [OPTIONS] not ended by a blank line: what follows is not reported.
      {"[OPTIONS]\nFOO=1\n" + list,
       {},
       {"2: unknown key", "3: '[ROUTINES]' is read as an option line: "
                          "[OPTIONS] ends only at a blank line, so the "
                          "routine list is never found"}},
      {"[OPTIONS]\nA=1\n[OTHER]\n\n" + list,
       {},
       {"2: unknown key", "3: '[OTHER]' is read as an option line"}},
      {list, {}, {"1: no [OPTIONS] line"}},
      {"[OPTIONS]\n\nMAXFIELDSIZE=3\n; X=1\nnote=1\n" + list,
       {},
       {"3: 'MAXFIELDSIZE=3' stands after the blank line 2 that ended "
        "[OPTIONS]: it is never read"}},
      {"[OPTIONS]\n\n", {}, {"2: no [ROUTINES] line after [OPTIONS]"}},
      {"[OPTIONS]\n\n[ROUTINES]\n1=R,r.ini\n",
       {},
       {"3: no FUNCTIONS line after [ROUTINES]"}},
      {"[OPTIONS]\n\n[ROUTINES]\nFUNCTIONS\n1= R,r.ini\n2=X,r.ini\n",
       {},
       {"5: the entry's name ' R' holds blanks, which count: /F:R does not "
        "match it"}},
      {"[OPTIONS]\n\n[ROUTINES]\nFUNCTIONS\n1=R, r.ini\n",
       {},
       {"5: the routine file ' r.ini' of this entry cannot be opened (looked "
        "for as '/d/ r.ini'); the blanks around the name are part of it"}},
  };
  for (const auto& c : cases) {
    // l.ok is not asserted here, unlike in the tests above: a case without a [ROUTINES] line never
    // gets to a routine, and the check has to explain that from the trace left behind. The routine
    // text itself is plain, so it plays no part in the findings.
    const Loaded l = Load(c.ini, "[R]\nHOME\n\n");
    ExpectFindings(CheckConfig(l.trace, "Lorvex.Ini", c.typed, "R"), c.want,
                   c.ini);
  }
  // Without /F: only an entry of no name matches.
  const Loaded l = Load(kIni, "[R]\nHOME\n\n", "");
  // The list's one entry is R, so the empty name matches nothing. The cause lies on the command
  // line and not in Lorvex.Ini, so the finding has no file and shows as "-".
  ExpectFindings(CheckConfig(l.trace, "Lorvex.Ini", {}, ""),
                 {"-: no /F:NAME on the command line"}, "no name");
}

// Files are the same when device and inode agree, not when names do: link.log shares 1 and 1 with
// in.log and is refused as the source. An output that exists, like out.csv, is fine, and so is a
// new one in a folder that exists. "/O4" as output gives two findings, since its folder "/" is not
// among the paths either.
TEST(CheckRunFiles, SourceAndOutputNames) {
  // A file system of a few paths: "in.log" (inode 1), "Lorvex.Ini" (2),
  // "out.csv" (3), "link.log" (1 again), the folders "." and "logs", and
  // "secret" that cannot be read.
  const std::map<std::string, FileInfo> files = {
      {"in.log", {true, false, true, 1, 1}},
      {"link.log", {true, false, true, 1, 1}},
      {"Lorvex.Ini", {true, false, true, 1, 2}},
      {"out.csv", {true, false, true, 1, 3}},
      {"secret", {true, false, false, 1, 4}},
      {".", {true, true, true, 1, 5}},
      {"logs", {true, true, true, 1, 6}},
  };
  const FileProbe probe = [&files](const std::string& path) {
    auto it = files.find(path);
    // A path outside the map yields the default FileInfo, whose exists is false, so it reads as a
    // file that is not there.
    return it == files.end() ? FileInfo{} : it->second;
  };
  struct {
    // Empty and "-" are no file names here: neither is in the map, yet neither may be reported as
    // a source that does not exist. "CONS:" and "-" are treated likewise as outputs.
    std::string source;
    std::string output;
    std::vector<std::string> want;
  } cases[] = {
      {"", "CONS:", {}},
      {"in.log", "out.csv", {}},
      {"-", "-", {}},
      {"in.log", "new.csv", {}},
      {"gone.log", "CONS:", {"-: the source file 'gone.log' does not exist"}},
      {"/O4", "CONS:", {"-: the source file '/O4' does not exist (a mistyped "
                        "switch?)"}},
      {"logs", "CONS:", {"-: the source 'logs' is a folder"}},
      {"secret", "CONS:", {"-: the source file 'secret' cannot be read"}},
      {"in.log", "/O4",
       {"-: the output file '/O4' looks like a mistyped switch",
        "-: the folder of the output file '/O4' does not exist"}},
      {"in.log", "in.log", {"-: the output file 'in.log' is the source file"}},
      {"in.log", "link.log",
       {"-: the output file 'link.log' is the source file"}},
      {"", "Lorvex.Ini",
       {"-: the output file 'Lorvex.Ini' is 'Lorvex.Ini', which the run "
        "reads: a run refuses it"}},
      {"in.log", "logs", {"-: the output 'logs' is a folder"}},
      {"in.log", "nodir/out.csv",
       {"-: the folder of the output file 'nodir/out.csv' does not exist"}},
      {"in.log", "logs/out.csv", {}},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so no name carries over from the case before.
    Settings s;
    s.SourceFile = c.source;
    s.OutputFile = c.output;
    ExpectFindings(CheckRunFiles(s, {"Lorvex.Ini"}, probe), c.want,
                   c.source + " " + c.output);
  }
}

// The digits must run to the end or to a colon, so "/O4" passes and "/O4x" does not. Two letters
// pass but three do not, which keeps "/tmp" a path, and a second "/" rules out "/O:a/b" even
// though it starts like a switch.
TEST(LooksLikeSwitch, Table) {
  struct {
    const char* word;
    bool looks;
  } cases[] = {
      {"/O4", true},   {"/Z:1", true},  {"-o", true},     {"/H10", true},
      {"/ab", true},   {"-F:X", true},  {"/O:a/b", false}, {"/tmp", false},
      {"/tmp/x", false}, {"out.csv", false}, {"-", false},  {"/", false},
      {"/4", false},   {"/O4x", false}, {"--", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksLikeSwitch(c.word), c.looks) << c.word;
  }
}

// The findings name the operands by the order the line gives them: one name
// for every operand each command reads.
TEST(OperandNames, OneForEveryOperandRead) {
  // Runs over the compiler's own table, so a command added there without operand names fails here.
  for (const Mnemonic& m : kMnemonics) {
    size_t reads = 0;
    // The comparison adds 1 or 0. CompileLine skips Unused in the same way, so the sum is the
    // number of tokens it cuts for the command: 3 for FROM and 0 for HOME, whose list of names
    // must then be empty.
    for (OpKind k : m.ops) reads += k != OpKind::Unused;
    EXPECT_EQ(OperandNames(m.code).size(), reads) << m.name;
  }
}

}  // namespace
}  // namespace lorvex
