/*
 * Scans short logs held in memory with tracing on and compares the whole trace, word for word, and
 * the records written beside it. RunTraced joins a string source, a string sink and a collecting
 * trace callback around one ScanLog call, so each test gives only a routine, a log and perhaps a
 * range of lines. The quoting of texts is tested on its own, by direct calls of TraceText. A
 * change in the wording of a trace line breaks these tests even when the scan does the same.
 */
#include "engine/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/engine_testing.h"

namespace lorvex {
namespace {

using testing::Build;
using testing::E;
using F = FuncNum;

// A traced scan's records and its trace.
struct Traced {
  std::string out;
  std::string trace;
};

// first and last bound the lines shown, not the lines scanned; with the defaults 1 and 0 the trace
// covers the whole run.
Traced RunTraced(const Program& prog, Settings settings, std::string source,
                 int64_t first = 1, int64_t last = 0) {
  testing::StringSource src(std::move(source));
  testing::StringSink sink;
  Output out(sink);
  LookupFiles lookups = testing::NoLookups();
  Traced t;
  // The callback appends to t by reference, piece by piece, so t must outlive the ScanLog call.
  ScanTrace trace{first, last, [&](std::string_view s) { t.trace += s; }, {}};
  ScanLog(prog, settings, src, out, lookups, "in.log", "out.csv", nullptr, {},
          &trace);
  // Flushed before sink.data is read, so that records still held in out are not missed.
  out.Flush();
  t.out = sink.data;
  return t;
}

// A loop, a guard that jumps and one that does not, a window move and
// records: each line as it becomes current, each entry with what it did.
TEST(TraceTest, GuardLoopWindowAndRecords) {
  const Program prog = Build({{F::Find, {"start", 1}},
                              {F::Untl, {"end"}},
                              {F::Home},
                              {F::Lnrt, {-1}},
                              {F::From, {-1, "=", ";"}},
                              {F::Ongo, {2}},
                              {F::True},
                              {F::Uend},
                              {F::Ldec},
                              {F::Rend}});
  const std::string log = "x\nstart\na=1;\nb\nend\n";
  const Traced t = RunTraced(prog, Settings{}, log);
  EXPECT_EQ(t.trace,
      "line 1: \"x\"\n"
      "line 2: \"start\" (FIND or SKIP reads on)\n"
      "  #1 FIND \"start\",1: found 1 of 1 on line 2, FindFlag set\n"
      "  #2 UNTL \"end\": the line does not hold it: the loop goes on\n"
      "  #3 HOME: ScanPos 1\n"
      "  #4 LNRT -1: ScanPos 0\n"
      "  #5 FROM \"=\",\";\": \"\"  ScanPos 0  LastEnd 0\n"
      "  #6 ONGO 2: false (decided by #5), goes on\n"
      "  #7 TRUE: \"1\"\n"
      "  #8 UEND: record 1: \",1,\"; the next line is current, back to #2\n"
      "line 3: \"a=1;\"\n"
      "  #2 UNTL \"end\": the line does not hold it: the loop goes on\n"
      "  #3 HOME: ScanPos 1\n"
      "  #4 LNRT -1: ScanPos 0\n"
      "  #5 FROM \"=\",\";\": \"1\"  ScanPos 3  LastEnd 5\n"
      "  #6 ONGO 2: true (decided by #5), jumps to #8\n"
      "  #8 UEND: record 2: \"1,1,\"; the next line is current, back to #2\n"
      "line 4: \"b\"\n"
      "  #2 UNTL \"end\": the line does not hold it: the loop goes on\n"
      "  #3 HOME: ScanPos 1\n"
      "  #4 LNRT -1: ScanPos 0\n"
      "  #5 FROM \"=\",\";\": \"\"  ScanPos 0  LastEnd 5\n"
      "  #6 ONGO 2: false (decided by #5), goes on\n"
      "  #7 TRUE: \"1\"\n"
      "  #8 UEND: record 3: \",1,\"; the next line is current, back to #2\n"
      "line 5: \"end\"\n"
      "  #2 UNTL \"end\": the line holds it: the loop ends\n"
      "  #3 HOME: ScanPos 1\n"
      "  #4 LNRT -1: ScanPos 0\n"
      "  #5 FROM \"=\",\";\": \"\"  ScanPos 0  LastEnd 5\n"
      "  #6 ONGO 2: false (decided by #5), goes on\n"
      "  #7 TRUE: \"1\"\n"
      "  #8 UEND: the loop has ended\n"
      "  #9 LDEC: the line before is current\n"
      "line 4: \"b\"\n"
      "  #10 REND: record 4: \",1,\"\n"
      "line 6: \"\" (the source ends)\n"
      "  #1 FIND \"start\",1: found 0 of 1, the source ended\n"
      "  #2 UNTL \"end\": an empty line without it: the scan ends\n");
  // The same routine and log run without a trace must give the same records: tracing may only
  // watch.
  EXPECT_EQ(t.out, testing::Run(prog, log));
}

// Only the lines of the range are shown (with what ran on them); the
// records are those of the whole run.
TEST(TraceTest, RangeShowsItsLinesOnly) {
  const Program prog = Build({{F::Find, {"=", 1}},
                              {F::Home},
                              {F::Lnrt, {-1}},
                              {F::From, {-1, "=", ";"}},
                              {F::Fend}});
  const std::string log = "a=1;\nb\nc=3;\nd=4;\n";
  const Traced t = RunTraced(prog, Settings{}, log, 2, 3);
  EXPECT_EQ(t.trace,
            "line 2: \"b\"\n"
            "line 3: \"c=3;\" (FIND or SKIP reads on)\n"
            "  #1 FIND \"=\",1: found 1 of 1 on line 3, FindFlag set\n"
            "  #2 HOME: ScanPos 1\n"
            "  #3 LNRT -1: ScanPos 0\n"
            "  #4 FROM \"=\",\";\": \"3\"  ScanPos 3  LastEnd 5\n"
            "  #5 FEND: record 2: \"3\"\n");
  EXPECT_EQ(t.out, "1\r\n3\r\n4\r\n");
}

TEST(TraceTextTest, Escapes) {
  // The last two bytes are one UTF-8 character; both lie above 0x7F and stay as they are, while
  // 0x01 and 0x7F become \x escapes.
  EXPECT_EQ(TraceText("a\"b\\c\td\r\n\x01\x7F\xC3\xA9"),
            "\"a\\\"b\\\\c\\td\\r\\n\\x01\\x7F\xC3\xA9\"");
  // The length given is that of the whole text, 6, not of the 3 bytes cut off.
  EXPECT_EQ(TraceText("abcdef", 3), "\"abc\"... (6 bytes)");
}

}  // namespace
}  // namespace lorvex
