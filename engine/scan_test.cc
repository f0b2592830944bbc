#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_testing.h"

namespace lorvex {
namespace {

using testing::E;
using testing::RunWith;
using testing::StringSource;
using F = FuncNum;

// Build() for a routine held in a vector.
Program FromEntries(const std::vector<E>& entries) {
  Program p;
  for (const E& e : entries) {
    RecDef r;
    r.func = e.func;
    for (size_t k = 0; k < e.ops.size() && k < 4; ++k) {
      if (e.ops[k].text) {
        r.op[k] = static_cast<int32_t>(p.ParamStr.size());
        p.ParamStr.push_back(*e.ops[k].text);
        p.ParamUpper.push_back(UpperCase(*e.ops[k].text));
      } else {
        r.op[k] = e.ops[k].num;
      }
    }
    p.RecDefs.push_back(r);
  }
  testing::Measure(p);
  return p;
}

// Routines whose records must not change when entries that look ahead
// (NEXT, XIST) are added where they give no field. Each reads lines in its
// own way: a pass per line, an UNTL loop, FIND and SKIP reading on, LINC.
const std::vector<std::vector<E>> kRoutines = {
    {{F::Find, {"", 0}}, {F::Line, {""}}, {F::Rend}},
    {{F::Untl, {"stop"}},
     {F::Line, {""}},
     {F::Uend},
     {F::Find, {"go", 1}},
     {F::Linc},
     {F::Line, {""}},
     {F::Fend}},
    {{F::Find, {"hit", 2}}, {F::Line, {""}}, {F::Fend}},
    {{F::Skip, {"x", 1}}, {F::Line, {""}}, {F::Find, {"", 0}}, {F::Rend}},
    {{F::Linc}, {F::Line, {""}}, {F::Find, {"", 0}}, {F::Rend}},
    {{F::Line, {""}},
     {F::Xist, {"hit", 0, 0}},
     {F::Nogo, {2}},
     {F::Linc},
     {F::Find, {"", 0}},
     {F::Rend}},
    {{F::Find, {"", 0}}, {F::Line, {""}}, {F::Prev, {1, "<", ">"}}, {F::Rend}},
    {{F::Find, {"Hit", 1}}, {F::Linc}, {F::Linc}, {F::Line, {""}}, {F::Fend}},
};

const std::vector<std::string> kSources = {
    "",
    "a",
    "a\r\n",
    "a\r\nhit <b>\r\nstop x\r\ngo\r\nhit hit\r\n\r\n<c>\r\nx y\r\nlast",
    "a\r\nhit <b>\r\nstop x\r\ngo\r\nhit hit\r\n\r\n<c>\r\nx y\r\nlast\r\n",
    "Hit\r\n\r\n\r\nhit\r\nHit\r\nx\r\n",
};

// The passes, and so the records, are those of the routine without the
// look-ahead, up to the last source line and the empty line after it.
TEST(ScanTest, LookingAheadKeepsThePasses) {
  const std::vector<std::vector<E>> tails = {
      {{F::Next, {2, "a", "b"}}},
      {{F::Xist, {"q", -2, 2}}},
      {{F::Xist, {"q", 0, 3}}},
  };
  const std::vector<E> head = {{F::Ignr, {1}}, {F::Next, {3, "", ""}}};
  for (int mode = 0; mode < 4; ++mode) {
    Settings s;
    s.ReadLineType = mode == 1 ? 1 : 0;
    s.IgnoreBlankLines = mode == 2 ? 0 : -1;
    s.CaseSensitive = mode == 3 ? 1 : 0;
    for (size_t r = 0; r < kRoutines.size(); ++r) {
      for (const std::string& src : kSources) {
        const std::string want =
            testing::Run(FromEntries(kRoutines[r]), s, src);
        std::vector<std::vector<E>> variants;
        for (const auto& tail : tails) {
          std::vector<E> v = kRoutines[r];
          v.insert(v.end(), tail.begin(), tail.end());
          variants.push_back(v);
        }
        std::vector<E> front = head;
        front.insert(front.end(), kRoutines[r].begin(), kRoutines[r].end());
        variants.push_back(front);
        for (size_t k = 0; k < variants.size(); ++k) {
          EXPECT_EQ(testing::Run(FromEntries(variants[k]), s, src), want)
              << "mode " << mode << ", routine " << r << ", variant " << k
              << ", source \"" << src << "\"";
        }
      }
    }
  }
}

// A CONC that doubles its own text stops the scan at the size limit, naming
// its entry; a text of exactly the limit is still allowed.
TEST(ScanTest, RunawayConcStopsAtTheLimit) {
  // LINE, then CONC doubling it on lines holding "boom".
  const Program prog = FromEntries({{F::Line, {""}},
                                    {F::Xist, {"boom", 0, 0}},
                                    {F::Nogo, {2}},
                                    {F::Conc, {"3;0;0;0;0"}},
                                    {F::Find, {"", 0}},
                                    {F::Rend}});
  struct Case {
    size_t limit;
    bool ok;
    std::string out;
  };
  const Case cases[] = {
      // "boom" doubled four times is 64 bytes.
      {64, true, "ok,0,\r\nboom,1,\r\nlater,0,\r\n,0,\r\n"},
      {63, false, "ok,0,\r\n"},
      {8, false, "ok,0,\r\n"},
  };
  for (const Case& c : cases) {
    Settings s;
    StringSource src("ok\r\nboom\r\nlater\r\n");
    const auto r = RunWith(prog, s, src, c.limit);
    EXPECT_EQ(r.out, c.out) << c.limit;
    EXPECT_EQ(r.scan.ok, c.ok) << c.limit;
    if (!c.ok) {
      EXPECT_EQ(r.scan.message,
                "ERROR! Field Text Too Long in Routine Entry 3\n");
      EXPECT_EQ(r.scan.status, 1);
    }
  }
}

// Aborts the test program when a scan runs longer than it may.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mu_);
          if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
            std::fprintf(stderr, "scan did not end (routine %d)\n", current);
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  volatile int current = -1;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// Routines of any commands and operands, with guards that never jump
// backwards and no LDEC (a step back on every pass brings the same line
// back when lines are held ahead): every scan ends, without a crash, once
// the source is read.
TEST(ScanTest, RoutinesWithoutBackwardJumpsEnd) {
  const std::vector<std::string> texts = {
      "", "a", "b", "ab", " ", "1;0", "0;0", "2;1", ";", "x", "HH:MM"};
  const std::vector<std::string> sources = {
      "", "a\r\n", "ab ba\r\nb\r\n\r\nx;a 1:2\r\n  ab  \r\nzz"};
  std::mt19937 rng(20240611);
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  Watchdog dog(std::chrono::seconds(120));
  for (int n = 0; n < 3000; ++n) {
    dog.current = n;
    std::vector<E> entries;
    const int count = pick(1, 12);
    for (int k = 0; k < count; ++k) {
      const Mnemonic& m = kMnemonics[pick(0, kMnemonics.size() - 1)];
      if (m.code == F::Ldec || m.code == F::Opts) continue;
      const bool guard = (static_cast<int>(m.code) & 0xF00) == 0x100;
      E e{m.code};
      for (OpKind kind : m.ops) {
        switch (kind) {
          case OpKind::Unused:
            e.ops.push_back(-1);
            break;
          case OpKind::Number:
            e.ops.push_back(guard ? pick(0, 4) : pick(-4, 4));
            break;
          case OpKind::Text:
            e.ops.push_back(texts[pick(0, texts.size() - 1)].c_str());
            break;
          case OpKind::OptText:
            if (pick(0, 1) == 0) {
              e.ops.push_back(-1);
            } else {
              e.ops.push_back("n");
            }
            break;
        }
      }
      entries.push_back(e);
    }
    const Program prog = FromEntries(entries);
    for (int mode = 0; mode < 3; ++mode) {
      Settings s;
      s.ReadLineType = mode == 1 ? 1 : 0;
      s.IgnoreBlankLines = mode == 2 ? 0 : -1;
      StringSource src(sources[n % sources.size()]);
      const auto r = RunWith(prog, s, src, size_t{1} << 16);
      if (!r.scan.ok) {
        EXPECT_EQ(r.scan.message.rfind("ERROR! Field Text Too Long", 0), 0u)
            << n;
      }
    }
  }
}

// Stepping back with LDEC shows the lines as a pass over every line would
// have left them in the ring, however the scan got there (FIND and SKIP
// pass over lines in the read buffer), and never loses a line read ahead.
TEST(ScanTest, SteppingBackShowsTheLinesBefore) {
  // From the hit, k LDECs, then one record per line up to the end.
  auto back = [](F find, int k, std::vector<E> before = {}) {
    std::vector<E> r = std::move(before);
    r.push_back({find, {"zz", 1}});
    for (int i = 0; i < k; ++i) r.push_back({F::Ldec});
    for (const E& e : std::vector<E>{
             {F::Untl, {"END"}}, {F::Mstr, {-1, 1, 3, "M"}}, {F::Uend}}) {
      r.push_back(e);
    }
    return r;
  };
  // Every line of the source once, with one step back and forth on each,
  // and the same after a NEXT that reads the line ahead first.
  auto each_line = [](std::vector<E> head) {
    std::vector<E> r = std::move(head);
    for (const E& e : std::vector<E>{{F::Ldec},
                                     {F::Linc},
                                     {F::Mstr, {-1, 1, 9, "L"}},
                                     {F::Find, {"", 0}},
                                     {F::Rend}}) {
      r.push_back(e);
    }
    return r;
  };
  std::string many;
  for (int i = 1; i <= 40; ++i) many += "l" + std::to_string(i) + "\r\n";
  struct Case {
    std::vector<E> routine;
    std::string source;
    std::string want;
  };
  const std::string five = "aaa\r\nbbb\r\nccc\r\nzz\r\nddd\r\n";
  const Case cases[] = {
      {back(F::Find, 2), five, "bbb,\r\nddd,\r\n"},
      {back(F::Skip, 2), five, "bbb,\r\nddd,\r\n"},
      {back(F::Find, 2), many + five, "bbb,\r\nddd,\r\n"},
      {back(F::Find, 2), "aaa\r\n\r\nbbb\r\n\r\n\r\nccc\r\nzz\r\nddd\r\n",
       "bbb,\r\nddd,\r\n"},
      // A wider ring: three steps back from zz.
      {back(F::Find, 3, {{F::Prev, {2}}}),
       many + "a3\r\nbbb\r\nccc\r\n" + "zz\r\nddd\r\n", "a3,\r\nddd,\r\n"},
      {back(F::Skip, 4, {{F::Prev, {2}}}),
       many + "a3\r\nbbb\r\nccc\r\n" + "zz\r\nddd\r\n", "l40,\r\nddd,\r\n"},
      {each_line({}), "a\r\nb\r\nc\r\nd\r\ne\r\n",
       "a,\r\nb,\r\nc,\r\nd,\r\ne,\r\n,\r\n"},
      {each_line({{F::Next, {1}}}), "a\r\nb\r\nc\r\nd\r\ne\r\n",
       ",a,\r\n,b,\r\n,c,\r\n,d,\r\n,e,\r\n,,\r\n"},
      {each_line({{F::Next, {3}}}), "a\r\nb\r\nc\r\nd\r\ne\r\n",
       ",a,\r\n,b,\r\n,c,\r\n,d,\r\n,e,\r\n,,\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::Run(FromEntries(c.routine), c.source), c.want)
        << c.source;
  }
}

// A line that is ahead only because LDEC stepped back over it after its
// pass gets no further pass once the source is exhausted: here the last,
// empty line steps back and the scan ends.
TEST(ScanTest, NoPassAgainForALineSteppedBackOverAtTheEnd) {
  for (const int steps : {1, 2}) {
    std::vector<E> r = {{F::Mstr, {-1, 1, 9, "L"}},
                        {F::Find, {"", 0}},
                        {F::Rend},
                        {F::Mstr, {-1, 1, 1}},
                        {F::Ongo, {1 + steps}}};
    for (int i = 0; i < steps; ++i) r.push_back({F::Ldec});
    Watchdog dog(std::chrono::seconds(60));
    EXPECT_EQ(testing::Run(FromEntries(r), "a\r\nb\r\n"), "a,\r\nb,\r\n,\r\n")
        << steps;
  }
}

// A harness's step bound cuts off the three ways a routine loops without
// end: a guard that jumps backwards, a pass that steps back over its own
// line, an UNTL loop that steps back (both with a line read ahead, which
// stepping back keeps). Each loop below writes one record a
// step, so a bound of 3 lets three records out; the scan then ends as at
// the end of the source.
TEST(ScanTest, StepBoundEndsRoutinesThatLoop) {
  const std::vector<std::vector<E>> loops = {
      {{F::Line, {""}},
       {F::Find, {"", 0}},
       {F::Rend},
       {F::True},
       {F::Ongo, {-4}}},
      {{F::Line, {""}},
       {F::Find, {"", 0}},
       {F::Rend},
       {F::Next, {1, "", ""}},
       {F::Ldec}},
      {{F::Untl, {"stop"}},
       {F::Line, {""}},
       {F::Ignr, {1}},
       {F::Next, {1, "", ""}},
       {F::Ldec},
       {F::Uend}},
  };
  Watchdog dog(std::chrono::seconds(60));
  for (size_t n = 0; n < loops.size(); ++n) {
    dog.current = static_cast<int>(n);
    const Program prog = FromEntries(loops[n]);
    Settings s;
    StringSource src("a\r\nb\r\n");
    testing::StringSink sink;
    Output out(sink);
    LookupFiles lookups = testing::NoLookups();
    ScanLimits limits;
    limits.max_steps = 3;
    const ScanResult r =
        ScanLog(prog, s, src, out, lookups, "in", "out", nullptr, limits);
    out.Flush();
    EXPECT_TRUE(r.ok) << n;
    EXPECT_TRUE(r.cut_short) << n;
    EXPECT_EQ(sink.data, "a,\r\na,\r\na,\r\n") << n;
  }
  // A scan that ends by itself within the bound is not cut short.
  Settings s;
  StringSource src("a\r\nb\r\n");
  const testing::RunResult r = RunWith(FromEntries(kRoutines[0]), s, src);
  EXPECT_FALSE(r.scan.cut_short);
}

// The FIND that begins the pass lands on a line holding its own text, also
// when entries that do nothing (a SKIP that counts nothing, formatting
// entries) stand before it with texts of their own.
TEST(ScanTest, FindFirstAfterEntriesThatDoNothing) {
  const std::string log = "abc 1\r\nxyz 2\r\nabc xyz 3\r\nnone\r\nxyz 4\r\n";
  const std::vector<std::vector<E>> routines = {
      {{F::Skip, {"abc", 0}},
       {F::Find, {"xyz", 1}},
       {F::Line, {""}},
       {F::Fend}},
      {{F::Ignr, {0}}, {F::Find, {"xyz", 1}}, {F::Line, {""}}, {F::Fend}},
  };
  for (const auto& entries : routines) {
    EXPECT_EQ(testing::Run(FromEntries(entries), log),
              "xyz 2\r\nabc xyz 3\r\nxyz 4\r\n");
  }
}

// A stop asked for (by a signal) ends the scan before its next pass with
// the records written so far. A read that it breaks off (the source fails
// with EINTR) ends the pass it was made in, is no read failure, and the end
// of the source gives no pass: ALL would write an empty record for it, and
// a pass that was reading on would write the record of a cut-off block.
TEST(ScanTest, StopEndsTheScanBeforeTheNextPass) {
  const std::vector<E> all = {{F::Find, {"x", 0}}, {F::Line, {""}}, {F::Fend}};
  const std::vector<E> pair = {{F::Find, {"x", 0}},
                               {F::Line, {""}},
                               {F::Next, {1, "=", ";"}},
                               {F::Fend}};
  const std::vector<E> reads_on = {{F::Find, {"x", 0}},
                                   {F::Line, {""}},
                                   {F::Find, {"end", 1}},
                                   {F::Fend}};
  struct {
    const std::vector<E>& routine;
    std::string log;
    int stop_at_read;  // the read that asks for the stop (0: before all)
    bool breaks_off;   // that read fails with EINTR, else it gives the log
    const char* want;
  } cases[] = {
      // The log comes whole in the first read; the second breaks off: the
      // scan was reading the next current line, reading ahead for NEXT, or
      // reading on for a FIND in the middle of the pass.
      {all, "a\r\nb\r\n", 2, true, "a\r\nb\r\n"},
      {pair, "a=1;\r\nb=2;\r\n", 2, true, "a=1;,2\r\n"},
      {reads_on, "a\r\nend\r\nb\r\n", 2, true, "a,\r\n"},
      // Asked for while a read gives bytes: the pass of the line read runs,
      // no later one.
      {all, "a\r\nb\r\n", 1, false, "a\r\n"},
      {all, "a\r\nb\r\n", 0, false, ""},
  };
  for (const auto& c : cases) {
    Settings s;
    StringSource src(c.log);
    std::atomic<int> stop = c.stop_at_read == 0 ? 1 : 0;
    if (c.breaks_off) {
      src.fail_at = static_cast<int64_t>(c.log.size());
      src.fail_errno = EINTR;
    }
    src.on_read = [&] {
      if (src.reads == c.stop_at_read) stop = 1;
    };
    testing::StringSink sink;
    Output out(sink);
    LookupFiles lookups = testing::NoLookups();
    ScanLimits limits;
    limits.stop = &stop;
    const ScanResult r = ScanLog(FromEntries(c.routine), s, src, out, lookups,
                                 "in", "out", nullptr, limits);
    out.Flush();
    EXPECT_TRUE(r.ok) << c.log << ": " << r.message;
    EXPECT_EQ(sink.data, c.want) << c.log;
  }
  // (Without the stop these give a\r\nb\r\n\r\n, a=1;,2\r\nb=2;,\r\n,\r\n and
  // a,\r\nb,\r\n.) Without a stop, a read broken off by a signal is a
  // read failure.
  Settings s;
  StringSource src("a\r\nb\r\n");
  src.fail_at = 6;
  src.fail_errno = EINTR;
  const testing::RunResult r = testing::RunWith(FromEntries(all), s, src);
  EXPECT_FALSE(r.scan.ok);
}

}  // namespace
}  // namespace lorvex
