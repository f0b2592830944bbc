#include "driver/driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/engine.h"
#include "model/model_testing.h"

namespace lorvex {
namespace {

using testing::Line;
Program Build(const std::vector<Line>& lines) {
  return testing::BuildNamed(lines);
}

std::string Dump(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& l : lines) {
    const Mnemonic* m = MnemonicOf(l.func);
    out += std::string(m ? m->name : "?") + "(" + std::to_string(l.op1) +
           (l.name.empty() ? "" : "," + l.name) + ") ";
  }
  return out;
}

using F = FuncNum;

TEST(HeaderLineTest, CsvWalk) {
  struct {
    std::vector<Line> routine;
    std::string want;
  } cases[] = {
      // Unnamed fields still take their place.
      {{{F::From, -1, "Time"}, {F::Upto}, {F::Upto, -1, "Damage"}},
       "Time,,Damage\r\n"},
      // Names are quoted as field values are.
      {{{F::From, -1, "a,b"}, {F::Upto, -1, "say \"hi\""}},
       "\"a,b\",\"say \"\"hi\"\"\"\r\n"},
      // A group is one field named by its first member only.
      {{{F::Apnd, 2}, {F::From, -1, "Who"}, {F::From, -1, "Other"}},
       "Who\r\n"},
      {{{F::Apnd, 2}, {F::From}, {F::From, -1, "Second"}, {F::Upto, -1, "Z"}},
       ",Z\r\n"},
      // A FRST group's own name comes first.
      {{{F::Frst, 2, "Target"}, {F::From, -1, "A"}, {F::From}, {F::Upto}},
       "Target,\r\n"},
      // IGNR leaves out the entries it skips.
      {{{F::Ignr, 2},
        {F::From, -1, "A"},
        {F::From, -1, "B"},
        {F::From, -1, "C"}},
       "C\r\n"},
      // An empty group still gives its one (empty) field.
      {{{F::Apnd, 0}, {F::From, -1, "Name"}}, ",Name\r\n"},
      {{{F::Frst, 0, "G"}, {F::From, -1, "Name"}}, "G,Name\r\n"},
      // Negative counts count as 0.
      {{{F::Apnd, -1}, {F::From, -1, "A"}}, ",A\r\n"},
      {{{F::Ignr, -3}, {F::From, -1, "A"}}, "A\r\n"},
      // A group as the last entry has a member without a name.
      {{{F::From, -1, "A"}, {F::Apnd, 2}}, "A,\r\n"},
      // Only the DATE pattern named anything: empty fields and separators.
      {{{F::Date, 1}, {F::From}, {F::Upto}}, ",\r\n"},
      // A converting entry before a field command: that command names it.
      {{{F::Lkup, 2, "Class"}, {F::From, -1, "Who"}}, "Who\r\n"},
      // Before anything else (a CONC) it names the field itself, and the
      // next entry gives no field of its own.
      {{{F::From, -1, "A"}, {F::Lkup, 2, "Class"}, {F::Conc}, {F::Upto, -1, "D"}},
       "A,Class,D\r\n"},
      {{{F::From, -1, "A"}, {F::Date, 1}, {F::Conc}, {F::Upto, -1, "D"}},
       "A,,D\r\n"},
      {{{F::Slct, 1, "Band"}}, "Band\r\n"},
      // A group covers what its members take: a converting member its
      // partner, a group member its own members, IGNR its count; the group
      // is named as its first member's field is.
      {{{F::Apnd, 1}, {F::Date, 1}, {F::From, -1, "Year"}}, "Year\r\n"},
      {{{F::Frst, 1}, {F::Date, 1}, {F::From, -1, "Year"}, {F::Upto, -1, "Z"}},
       "Year,Z\r\n"},
      {{{F::Apnd, 1},
        {F::Frst, 2},
        {F::From, -1, "A"},
        {F::From, -1, "B"},
        {F::Upto, -1, "C"}},
       "A,C\r\n"},
      {{{F::Frst, 1},
        {F::Ignr, 2},
        {F::From, -1, "A"},
        {F::From, -1, "B"},
        {F::Upto, -1, "C"}},
       ",C\r\n"},
      {{{F::Apnd, 3, "G"}, {F::Lkup, 2}, {F::Conc}, {F::Lkup, 2}, {F::From},
        {F::Upto, -1, "D"}},
       "G,D\r\n"},
      // Names of line tests are not written; FALS has no name.
      {{{F::Find, 0, "Hits"}, {F::From, -1, "T"}, {F::Fals}, {F::Fend}},
       "T,\r\n"},
      {{{F::Home}, {F::Lnrt, 2}}, "\r\n"},
  };
  for (const auto& c : cases) {
    Settings s;
    EXPECT_EQ(HeaderLine(Build(c.routine), s), c.want) << Dump(c.routine);
  }
}

TEST(HeaderLineTest, DeepGroupsGiveOneField) {
  // Each group's only member is the next group, down to the named capture.
  std::vector<Line> routine;
  for (int n = 0; n < 100'000; ++n) {
    routine.push_back({n % 3 == 1 ? F::Frst : F::Apnd, 1});
  }
  routine.push_back({F::From, -1, "V"});
  routine.push_back({F::Upto, -1, "W"});
  EXPECT_EQ(HeaderLine(Build(routine), Settings{}), "V,W\r\n");
}

TEST(HeaderLineTest, UsesSeparatorAndFieldFormat) {
  Settings s;
  s.OutputFormat = 1;  // FIXED
  s.MaxFieldSize = 3;
  s.FieldSeparator = "|";
  s.QuoteMark = "";
  Program prog = Build({{F::From, -1, "Time"}, {F::Upto}, {F::Upto, -1, "Da"}});
  EXPECT_EQ(HeaderLine(prog, s), "Tim||Da\r\n");

  // Names are quoted and encoded as field values are; an empty name is
  // written as nothing even where an empty value would be quoted.
  s = Settings{};
  s.OutputFormat = 2;  // DELIMINATED
  s.FieldSeparator = "|";
  s.QuoteMark = "'";
  prog = Build({{F::From, -1, "a|b"}, {F::Upto}, {F::Upto, -1, "it's"}});
  EXPECT_EQ(HeaderLine(prog, s), "'a|b'||'it''s'\r\n");
  s = Settings{};
  s.EncodeFormat = 1;
  prog = Build({{F::From, -1, "tab\there"}, {F::Upto, -1, "a\\b,c"}});
  EXPECT_EQ(HeaderLine(prog, s), "tab\\there,\"a\\\\b,c\"\r\n");
}

class StringSink : public ByteSink {
 public:
  bool Write(const char* data, size_t len) override {
    bytes.append(data, len);
    return true;
  }
  std::string bytes;
};

TEST(WriteHeaderLineTest, OnlyWithSwitchNameAndHeaderFormat) {
  const Program named = Build({{F::From, -1, "Time"}});
  const Program unnamed = Build({{F::From}, {F::Upto}});
  struct {
    const char* what;
    const Program& prog;
    int16_t headers;
    int16_t format;
    std::string want;
  } cases[] = {
      {"header switch on", named, 1, 0, "Time\r\n"},
      {"header switch off", named, 0, 0, ""},
      {"no name in the routine", unnamed, 1, 0, ""},
      {"JSON Lines has no header line", named, 1, 4, ""},
  };
  for (const auto& c : cases) {
    Settings s;
    s.FieldHeaders = c.headers;
    s.OutputFormat = c.format;
    StringSink sink;
    Output out(sink);
    WriteHeaderLine(c.prog, s, out);
    ASSERT_TRUE(out.Flush()) << c.what;
    EXPECT_EQ(sink.bytes, c.want) << c.what;
  }
}

// Where Lorvex.Ini is looked for: LORVEX_HOME alone, else the program's
// folder, the user's configuration folder and the installation's.
TEST(ConfigDirsTest, SearchOrder) {
  const std::string exe = "/opt/lx/bin/";
  const std::string etc = "/usr/local/etc/lorvex/";
  struct {
    const char* lorvex_home;
    std::string exe_dir;
    const char* xdg;
    const char* home;
    std::vector<std::string> want;
  } cases[] = {
      {"/srv/lx", exe, "/x", "/home/u", {"/srv/lx/"}},
      {"conf/", exe, nullptr, "/home/u", {"conf/"}},
      {"", exe, nullptr, "/home/u",
       {exe, "/home/u/.config/lorvex/", etc}},
      {nullptr, exe, "/xdg", "/home/u", {exe, "/xdg/lorvex/", etc}},
      {nullptr, exe, "/xdg/", "/home/u", {exe, "/xdg/lorvex/", etc}},
      // An empty or relative XDG_CONFIG_HOME counts as unset.
      {nullptr, exe, "", "/home/u/", {exe, "/home/u/.config/lorvex/", etc}},
      {nullptr, exe, "xdg", "/home/u", {exe, "/home/u/.config/lorvex/", etc}},
      {nullptr, exe, nullptr, nullptr, {exe, etc}},
      {nullptr, exe, nullptr, "", {exe, etc}},
      // The program's folder cannot be had.
      {nullptr, "", "/xdg", nullptr, {"/xdg/lorvex/", etc}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigDirsOf(c.lorvex_home, c.exe_dir, c.xdg, c.home, etc),
              c.want)
        << (c.lorvex_home ? c.lorvex_home : "(unset)") << " "
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
  }
}

// The driver scans a large regular file in parts with more than one job:
// the output file holds the bytes of the scan with one, header line
// included, for a routine that reads the window and one whose columns carry.
TEST(RunTest, JobsWriteTheBytesOfOneJob) {
  char dir_template[] = "/tmp/lorvex_jobs_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = std::string(dir_template) + "/";
  auto write = [&](const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen((dir + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  auto read = [&](const std::string& name) {
    std::string text;
    std::FILE* f = std::fopen((dir + name).c_str(), "rb");
    if (f == nullptr) return text;
    char buf[1 << 16];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
      text.append(buf, n);
    }
    std::fclose(f);
    return text;
  };
  write("Lorvex.Ini",
        "[OPTIONS]\r\nHEADERS=1\r\n\r\n[ROUTINES]\r\nFUNCTIONS\r\n"
        "1=DAMAGE,r.ini\r\n2=AROUND,r.ini\r\n\r\n");
  write("r.ini",
        "[DAMAGE]\r\nEACH,damage,[,],Time\r\nFROM,'] ',' hit',Who\r\n"
        "UPTO,' points',Damage\r\nEEND\r\n\r\n"
        "[AROUND]\r\nFIND,damage,1\r\nPREV,2,'] ',' ',Before\r\n"
        "NEXT,3,'] ',' ',After\r\nXIST,slain,-1,1,Slain\r\nFEND\r\n\r\n");
  std::string log;
  for (int i = 0; log.size() < (size_t{20} << 20); ++i) {
    const std::string n = std::to_string(i);
    // A line without "[" leaves the columns of the line before to its
    // FROM, which then does not see the "] " near its start.
    log += (i % 3 == 0 ? "z" : "[" + n) + "] Who" + n +
           (i % 7 == 0 ? " is slain" : "") +
           (i % 5 != 0 ? " hits it for " + n + " points of damage.\r\n"
                       : " waits\n");
    if (i % 101 == 0) log += "\r\n\r\n";
  }
  write("big.log", log);
  for (const char* routine : {"/F:DAMAGE", "/F:AROUND"}) {
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      const std::string out = std::string("out") + (jobs + 7) + ".csv";
      EXPECT_EQ(lorvex::Run({dir + "big.log", dir + out, routine, jobs}, {dir}),
                0)
          << routine << " " << jobs;
    }
    const std::string one = read("out1.csv");
    EXPECT_GT(one.size(), size_t{256} << 10) << routine;
    EXPECT_TRUE(one == read("out4.csv")) << routine;  // no diff of megabytes
  }
  for (const char* name :
       {"Lorvex.Ini", "r.ini", "big.log", "out1.csv", "out4.csv"}) {
    std::remove((dir + name).c_str());
  }
  rmdir(dir.c_str());
}

}  // namespace
}  // namespace lorvex
