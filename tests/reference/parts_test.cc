// The scan in parts against the scan of the whole source: random routines
// that the split rule passes, random logs (CR LF, LF and CR line ends, runs
// of blank lines, NULs, a Ctrl-Z now and then) and settings (every output
// format, both encodings, blank lines skipped or not), the parts cut at
// every kind of place. Bytes, ending message and status must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_testing.h"
#include "engine/parallel.h"
#include "engine/split.h"
#include "tests/reference/maker.h"

namespace lorvex {
namespace {

// The commands a splittable routine may hold, the FIND and SKIP that lead
// it aside.
const FuncNum kAllowed[] = {
    FuncNum::Ongo, FuncNum::Onea, FuncNum::Onfi, FuncNum::Onun, FuncNum::Onst,
    FuncNum::Nogo, FuncNum::Noea, FuncNum::Nofi, FuncNum::Noun, FuncNum::Nost,
    FuncNum::Lnlt, FuncNum::Lnrt, FuncNum::Home, FuncNum::Lend, FuncNum::Aftr,
    FuncNum::Each, FuncNum::Each, FuncNum::True, FuncNum::From, FuncNum::From,
    FuncNum::Mstr, FuncNum::Next, FuncNum::Upto, FuncNum::Xist, FuncNum::Onup,
    FuncNum::Bfor, FuncNum::Fals, FuncNum::Prev, FuncNum::Apnd, FuncNum::Date,
    FuncNum::Ignr, FuncNum::Frst, FuncNum::Slct, FuncNum::Valu, FuncNum::Conc,
    FuncNum::Line, FuncNum::Eend, FuncNum::Rend, FuncNum::Fend};

class MemoryFile final : public PartFile {
 public:
  explicit MemoryFile(std::string data) : data_(std::move(data)) {}
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  long ReadAt(int64_t offset, char* buf, size_t len) override {
    const size_t at = static_cast<size_t>(offset);
    if (fail_at >= 0 && offset >= fail_at) {
      errno = EIO;
      return -1;
    }
    if (at >= data_.size()) return 0;
    size_t n = std::min(len, data_.size() - at);
    if (fail_at >= 0) n = std::min(n, static_cast<size_t>(fail_at) - at);
    std::memcpy(buf, data_.data() + at, n);
    return static_cast<long>(n);
  }
  int64_t fail_at = -1;  // reads from here on fail

 private:
  std::string data_;
};

Program SplittableRoutine(Maker& m) {
  for (;;) {
    Program p;
    if (m.Chance(50)) {
      const char* const texts[] = {"a", "hit", "x", "b", " "};
      p.ParamStr.push_back(m.Pick(texts));
      p.ParamUpper.push_back(UpperCase(p.ParamStr.back()));
      p.RecDefs.push_back({m.Chance(75) ? FuncNum::Find : FuncNum::Skip,
                           {static_cast<int32_t>(p.ParamStr.size() - 1),
                            m.Chance(85) ? 1 : 0, -1, -1}});
    }
    if (m.Chance(40)) p.RecDefs.push_back({FuncNum::Home, {-1, -1, -1, -1}});
    for (int k = m.Num(1, 10); k > 0; --k) {
      RecDef r = m.EntryOf(p, *MnemonicOf(m.Pick(kAllowed)));
      // Windows up to five lines each way.
      if (r.func == FuncNum::Next || r.func == FuncNum::Prev) {
        r.op[0] = m.Num(-5, 5);
      } else if (r.func == FuncNum::Xist) {
        r.op[1] = m.Num(-5, 5);
        r.op[2] = m.Num(-5, 5);
      }
      p.RecDefs.push_back(r);
    }
    const FuncNum ends[] = {FuncNum::Rend, FuncNum::Fend, FuncNum::Eend};
    p.RecDefs.push_back({m.Pick(ends), {-1, -1, -1, -1}});
    // Block ends among the steps too, and guards that jump over them: an
    // EACH whose record a path passes by keeps its text for later lines.
    for (int k = m.Num(0, 2); k > 0; --k) {
      const FuncNum f = m.Chance(50)   ? m.Pick(ends)
                        : m.Chance(50) ? FuncNum::Onea
                                       : FuncNum::Noea;
      RecDef r{f, {-1, -1, -1, -1}};
      if (f == FuncNum::Onea || f == FuncNum::Noea) r.op[0] = m.Num(1, 4);
      const int at = m.Num(1, static_cast<int>(p.RecDefs.size()));
      p.RecDefs.insert(p.RecDefs.begin() + at, r);
    }
    testing::Measure(p);
    if (SplitRuleOf(p).splittable) return p;
  }
}

std::string SplitLog(Maker& m) {
  std::string log;
  const char* const ends[] = {"\r\n", "\n", "\r"};
  const char* const hits[] = {"a", "hit", "x", "b"};
  const int lines = m.Num(0, 60);
  const char* const end_kinds[][1] = {{"\r\n"}, {"\n"}, {"\r"}};
  const int style = m.Num(0, 3);  // one kind of line end, or all mixed
  for (int line = 0; line < lines; ++line) {
    if (m.Chance(8)) {
      // A run of blank lines.
      for (int b = m.Num(1, 4); b > 0; --b) {
        log += style < 3 ? end_kinds[style][0] : m.Pick(ends);
      }
    }
    if (m.Chance(3)) log += '\0';  // right after the line end before
    if (m.Chance(60)) {
      log += "[" + std::to_string(line) + "] ";
      log += m.Pick(hits);
      log += ' ';
    }
    for (int w = m.Num(0, 6); w > 0; --w) {
      log += m.Pick(kLogWords);
      if (m.Chance(60)) log += ' ';
    }
    if (m.Chance(2)) log += '\0';
    if (line + 1 < lines || m.Chance(70)) {
      log += style < 3 ? end_kinds[style][0] : m.Pick(ends);
    }
  }
  if (m.Chance(4)) {
    const size_t at =
        static_cast<size_t>(m.Num(0, static_cast<int>(log.size())));
    log.insert(at,
               "\x1a"
               "after\r\n");
  }
  return log;
}

// Places to cut at: right after a line end, between a CR and its LF, before
// a run of blank lines, inside the first and the last line, anywhere.
std::vector<int64_t> Cuts(Maker& m, const std::string& log) {
  std::vector<int64_t> after_end, inside_pair, before_blanks;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n' || log[i] == '\r') {
      after_end.push_back(static_cast<int64_t>(i) + 1);
    }
    if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') {
      inside_pair.push_back(static_cast<int64_t>(i) + 1);
    }
    if (i > 0 && (log[i - 1] == '\n' || log[i - 1] == '\r') &&
        (log[i] == '\n' || log[i] == '\r')) {
      before_blanks.push_back(static_cast<int64_t>(i));
    }
  }
  const int64_t size = static_cast<int64_t>(log.size());
  std::vector<int64_t> cuts;
  for (int k = m.Num(1, 8); k > 0; --k) {
    const std::vector<int64_t>* from[] = {&after_end, &inside_pair,
                                          &before_blanks};
    const int kind = m.Num(0, 5);
    if (kind < 3 && !from[kind]->empty()) {
      cuts.push_back((*from[kind])[static_cast<size_t>(
          m.Num(0, static_cast<int>(from[kind]->size()) - 1))]);
    } else if (kind == 3 && size > 0) {
      const int64_t first_end =
          after_end.empty() ? size : std::min(after_end.front(), size);
      cuts.push_back(
          m.Num(1, static_cast<int>(std::max<int64_t>(first_end, 1))));
    } else if (kind == 4 && size > 0) {
      const int64_t last_start = after_end.empty() ? 0
                                 : after_end.size() > 1
                                     ? after_end[after_end.size() - 2]
                                     : 0;
      cuts.push_back(
          m.Num(static_cast<int>(last_start), static_cast<int>(size)));
    } else if (size > 0) {
      cuts.push_back(m.Num(0, static_cast<int>(size)));
    }
  }
  return cuts;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint32_t kCases = 600;
#else
constexpr uint32_t kCases = 6000;
#endif

TEST(PartsTest, PartsWriteTheBytesOfOneScan) {
  std::map<int, int> formats;
  int with_records = 0, failed = 0, carried = 0;
  const char* base_text = std::getenv("LORVEX_REFERENCE_SEED");
  const uint32_t base =
      base_text ? static_cast<uint32_t>(std::strtoul(base_text, nullptr, 10))
                : 0;
  for (uint32_t seed = base + 1; seed <= base + kCases; ++seed) {
    Maker m(seed);
    const Program prog = SplittableRoutine(m);
    const std::string log = SplitLog(m);
    Settings settings = m.Options();
    settings.ReadLineType = 0;  // parts are cut in text mode only
    const size_t limits[] = {6, 40, 4096, 1 << 16};
    const size_t max_text = m.Pick(limits);
    PartOptions opts;
    opts.jobs = m.Num(1, 4);
    opts.cuts = Cuts(m, log);
    const size_t queues[] = {1, 64, size_t{2} << 20};
    opts.queue_bytes = m.Pick(queues);

    opts.max_text = max_text;
    // Now and then a read that fails, or an output that takes only so many
    // bytes.
    // (A read at the end of a file gives the end, never a failure.)
    const int64_t fail_at = m.Chance(8) && !log.empty()
                                ? m.Num(0, static_cast<int>(log.size()) - 1)
                                : -1;
    const int64_t full_at = m.Chance(8) ? m.Num(0, 200) : -1;
    Settings s1 = settings;
    testing::StringSource src(log);
    src.fail_at = fail_at;
    testing::StringSink sink1;
    sink1.fail_after = full_at;
    Output out1(sink1);
    LookupFiles lookups = testing::NoLookups();
    const ScanResult whole = RunScan(prog, s1, src, out1, lookups, "in.log",
                                     "out.csv", nullptr, max_text);
    out1.Flush();

    MemoryFile file(log);
    file.fail_at = fail_at;
    testing::StringSink sink3;
    sink3.fail_after = full_at;
    Output out3(sink3);
    const ScanResult parts = ScanInParts(prog, settings, file, out3, "in.log",
                                         "out.csv", nullptr, opts);
    out3.Flush();
    std::string cut_text;
    for (const int64_t c : opts.cuts) cut_text += " " + std::to_string(c);
    const std::string where =
        "seed " + std::to_string(seed) + "\nroutine:\n" + Describe(prog) +
        "settings: " + Describe(settings) + "\njobs " +
        std::to_string(opts.jobs) + " queue " +
        std::to_string(opts.queue_bytes) + " cuts" + cut_text +
        " read fails at " + std::to_string(fail_at) + " output full at " +
        std::to_string(full_at) + "\nlog: '" + Printable(log) + "'\n";
    ASSERT_EQ(Printable(sink1.data), Printable(sink3.data)) << where;
    ASSERT_EQ(whole.ok, parts.ok) << where;
    ASSERT_EQ(whole.message, parts.message) << where;
    ASSERT_EQ(whole.status, parts.status) << where;
    if (!sink1.data.empty()) ++with_records;
    if (!whole.ok) ++failed;
    if (SplitRuleOf(prog).columns_carry) ++carried;
    ++formats[settings.OutputFormat];
  }
  std::printf(
      "parts cases: %u, %d with records, %d ended by a failure, %d "
      "whose columns may carry\nformats:",
      kCases, with_records, failed, carried);
  for (const auto& [k, v] : formats) std::printf(" %d=%d", k, v);
  std::printf("\n");
  EXPECT_GT(with_records, static_cast<int>(kCases) / 4);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace lorvex
