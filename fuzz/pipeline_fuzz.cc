// The whole run in one process, as the driver makes it: the command line,
// Lorvex.Ini with its [OPTIONS] and [ROUTINES], the routine file, a lookup
// file and the source bytes in; the header line, the records, the messages
// and the exit status out.
//
// Input: arguments (one a line) RS Lorvex.Ini RS routine file RS lookup
// file RS read sizes RS source (RS is byte 0x1E; the source is the rest,
// RS bytes and all). An empty routine or lookup part is a file that cannot
// be opened. Each byte of the read-size part gives the size of one read of
// the source, in turn (below 128: that many bytes plus one; above: 64 for
// each step past 127); a first byte 0xFF repeats the source to past 160 KiB
// and makes the reads 64 times larger.
//
// The scan runs with a step bound (ScanLimits), so that a routine that
// loops without end, which the program allows, ends here; the bound lies
// above the passes of a routine that does not loop. Built texts have a small bound. Checked:
// - the source read whole, and in the small reads with the output flushed
//   before each (a source that may wait) and the read position reported,
//   gives the same bytes, messages and status; the reported positions
//   never go back nor past the end;
// - a routine that ends with FEND gives the same with an option change
//   that changes nothing appended (a step that makes the scan apply it on
//   every pass);
// - a routine gives the same passes, and so the same records, with an
//   entry after its last one that looks ahead (NEXT or XIST, behind an
//   IGNR so that the header line stays as it is), when nothing
//   else can see that entry: no LDEC (stepping back depends on the lines
//   held ahead), no OPTS (lines read ahead are read under the options of
//   their time), no group or converting entry that reaches it;
// - in text mode a source gives the same with each lone line feed written
//   as CR LF, and, while blank lines are skipped, with a blank line after
//   each line feed;
// - a failed read or write of the source or output ends the run with its
//   message and status, and the output written before a failed write is
//   the start of the whole output;
// - a failed scan says why; JSON Lines output is one JSON object of string
//   members with distinct keys a line, valid UTF-8 throughout; CSV output
//   reads back as quoted CSV records, each ended by CR LF.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "cmdline/cmdline.h"
#include "config/config.h"
#include "driver/driver.h"
#include "engine/engine.h"
#include "files/files.h"
#include "format/format.h"
#include "fuzz/fuzz_common.h"

namespace lorvex::fuzz {
namespace {

constexpr char kProgDir[] = "/nonexistent-lorvex-fuzz/";
// The step bound: a scan of a routine that does not loop makes about one
// pass per source line, and so never more steps than the source has bytes
// and this many besides.
constexpr int64_t kSpareSteps = 4096;
constexpr size_t kMaxText = size_t{1} << 16;

struct RunOut {
  std::string kept;
  uint64_t hash = 0;
  uint64_t total = 0;
  int status = 0;
  std::string messages;
  // The step bound ended the scan: a run cut short is not compared with
  // other ways of running the same routine.
  bool cut_short = false;
};

struct Inputs {
  Settings settings;
  std::string_view source;
  std::optional<std::string> lookup;
  int64_t max_steps = kSpareSteps;  // the same for every run of an input
};

// Failures to make happen in a run: a read of the source past this many
// bytes, a write of the output past this many.
struct Faults {
  size_t read_at = SIZE_MAX;
  uint64_t write_after = UINT64_MAX;
};

const std::string kReadFailure =
    "ERROR! Reading Source File: 'in.log'\n" + std::string(std::strerror(EIO)) + "\n";
const std::string kWriteFailure = "ERROR! Writing Output File: 'out.csv'\n" +
                                  std::string(std::strerror(ENOSPC)) + "\n";

RunOut RunOnce(const Inputs& in, const Program& prog,
               std::vector<size_t> sizes, bool small_reads,
               Faults faults = {}) {
  Settings s = in.settings;
  MemorySource src(in.source, std::move(sizes), small_reads);
  src.fail_at = faults.read_at;
  MemorySink sink;
  sink.fail_after = faults.write_after;
  RunOut r;
  {
    Output out(sink);
    WriteHeaderLine(prog, s, out);
    LookupFiles lookups(
        [&](const std::string&) { return in.lookup; },
        [&](const std::string& w) { r.messages += w + "\n"; });
    int64_t last_pos = 0;
    ProgressHook hook;
    if (small_reads) {
      hook = [&](int64_t next) {
        FUZZ_CHECK(next >= last_pos, std::to_string(next) + " after " +
                                         std::to_string(last_pos));
        FUZZ_CHECK(next >= 1 && next <= static_cast<int64_t>(in.source.size()) + 1,
                   std::to_string(next));
        last_pos = next;
      };
    }
    ScanLimits limits;
    limits.max_steps = in.max_steps;
    limits.max_text = kMaxText;
    const ScanResult res =
        ScanLog(prog, s, src, out, lookups, "in.log", "out.csv", hook, limits);
    r.cut_short = res.cut_short;
    if (!res.ok) {
      out.Flush();
      const bool known =
          (res.message.starts_with(
               "ERROR! Field Text Too Long in Routine Entry ") &&
           res.message.ends_with("\n")) ||
          (faults.read_at != SIZE_MAX && res.message == kReadFailure) ||
          (faults.write_after != UINT64_MAX && res.message == kWriteFailure);
      FUZZ_CHECK(known, Show(res.message));
      FUZZ_CHECK(res.status == kExitFailure, std::to_string(res.status));
      r.status = res.status;
      r.messages += res.message;
    } else {
      FUZZ_CHECK(out.Flush() && !out.Failed(), "");
      r.status = kExitOk;
    }
  }
  r.kept = std::move(sink.kept);
  r.hash = sink.hash;
  r.total = sink.total;
  return r;
}

void CheckSame(const RunOut& a, const RunOut& b, const char* what) {
  if (a.cut_short || b.cut_short) return;
  FUZZ_CHECK(a.status == b.status, std::string(what) + ": status " +
                                       std::to_string(a.status) + " / " +
                                       std::to_string(b.status));
  FUZZ_CHECK(a.messages == b.messages,
             std::string(what) + ": " + Show(a.messages) + " / " +
                 Show(b.messages));
  if (a.kept != b.kept) {
    size_t k = 0;
    while (k < a.kept.size() && k < b.kept.size() && a.kept[k] == b.kept[k]) ++k;
    const size_t from = k > 40 ? k - 40 : 0;
    FUZZ_CHECK(false, std::string(what) + ": output differs at byte " +
                          std::to_string(k) + ":\n" +
                          Show(std::string_view(a.kept).substr(from, 200)) +
                          "\n" +
                          Show(std::string_view(b.kept).substr(from, 200)));
  }
  FUZZ_CHECK(a.total == b.total && a.hash == b.hash,
             std::string(what) + ": output differs past the bytes kept");
}

// The length of the strict UTF-8 sequence at s[i], or 0.
size_t Utf8At(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n;
}

// A JSON string at s[i] as the writer makes them; i moves past it.
std::string JsonString(std::string_view s, size_t& i) {
  FUZZ_CHECK(i < s.size() && s[i] == '"', "no string at " + std::to_string(i));
  ++i;
  std::string text;
  while (true) {
    FUZZ_CHECK(i < s.size(), "an open string");
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      ++i;
      return text;
    }
    FUZZ_CHECK(c >= 0x20 && c != 0x7F, "a raw control byte at " + std::to_string(i));
    if (c >= 0x80) {
      const size_t n = Utf8At(s, i);
      FUZZ_CHECK(n > 0, "not UTF-8 at " + std::to_string(i));
      text.append(s.substr(i, n));
      i += n;
      continue;
    }
    if (c != '\\') {
      text += static_cast<char>(c);
      ++i;
      continue;
    }
    FUZZ_CHECK(i + 1 < s.size(), "a cut escape");
    const char e = s[i + 1];
    i += 2;
    switch (e) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'b': text += '\b'; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'f': text += '\f'; break;
      case 'r': text += '\r'; break;
      case 'u': {
        FUZZ_CHECK(i + 4 <= s.size() && s.substr(i, 2) == "00",
                   "a \\u escape at " + std::to_string(i));
        auto hex = [](char h) {
          return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
        };
        const int hi = hex(s[i + 2]), lo = hex(s[i + 3]);
        FUZZ_CHECK(hi >= 0 && lo >= 0, "upper-case or bad hex in \\u");
        const int v = hi * 16 + lo;
        FUZZ_CHECK(v != 8 && v != 9 && v != 10 && v != 12 && v != 13 &&
                       v != '"' && v != '\\' &&
                       (v < 0x20 || v >= 0x7F),
                   "\\u00" + std::string(s.substr(i + 2, 2)) +
                       " for a byte with a shorter form");
        text += static_cast<char>(v);
        i += 4;
        break;
      }
      default:
        FUZZ_CHECK(false, "an unknown escape");
    }
  }
}

void CheckJsonLines(std::string_view out) {
  size_t i = 0;
  while (i < out.size()) {
    FUZZ_CHECK(out[i] == '{', "a line not starting with { at " + std::to_string(i));
    ++i;
    std::set<std::string> keys;
    while (true) {
      const std::string key = JsonString(out, i);
      FUZZ_CHECK(!key.empty(), "an empty key");
      FUZZ_CHECK(keys.insert(key).second, "key " + Show(key) + " twice");
      FUZZ_CHECK(i < out.size() && out[i] == ':', "no colon");
      ++i;
      (void)JsonString(out, i);
      FUZZ_CHECK(i < out.size(), "a cut record");
      if (out[i] == ',') {
        ++i;
        continue;
      }
      FUZZ_CHECK(out[i] == '}', "no } at " + std::to_string(i));
      ++i;
      break;
    }
    FUZZ_CHECK(i < out.size() && out[i] == '\n', "no line feed after a record");
    ++i;
  }
}

// CSV with the comma and the double quote: a field holding a comma, a
// quote, a CR or a LF is quoted, quotes inside doubled; records end CR LF.
void CheckCsv(std::string_view out) {
  size_t i = 0;
  while (i < out.size()) {
    // One field.
    if (out[i] == '"') {
      ++i;
      while (true) {
        FUZZ_CHECK(i < out.size(), "an open quoted field");
        if (out[i] == '"') {
          if (i + 1 < out.size() && out[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else {
      while (i < out.size() && out[i] != ',' && out[i] != '\r') {
        FUZZ_CHECK(out[i] != '"' && out[i] != '\n',
                   "a quote or line feed in an unquoted field at " +
                       std::to_string(i));
        ++i;
      }
    }
    FUZZ_CHECK(i < out.size(), "a record without its CR LF");
    if (out[i] == ',') {
      ++i;
      continue;
    }
    FUZZ_CHECK(out.substr(i, 2) == "\r\n", "no CR LF after a field at " +
                                               std::to_string(i));
    i += 2;
  }
}

bool HasOpts(const Program& prog) {
  for (int64_t i = 0; i < prog.RecCount(); ++i) {
    if (prog.Func(i) == FuncNum::Opts) return true;
  }
  return false;
}

// prog with an option change that changes nothing (an unknown switch)
// after its last entry.
Program WithNoOpAtEnd(const Program& prog) {
  Program p = prog;
  const int32_t at = static_cast<int32_t>(p.ParamStr.size());
  for (const char* t : {"/Z", "0"}) {
    p.ParamStr.push_back(t);
    p.ParamUpper.push_back(t);
  }
  RecDef e;
  e.func = FuncNum::Opts;
  e.op[0] = at;
  e.op[2] = at + 1;
  p.RecDefs.push_back(e);
  return p;
}

// Whether entries after the last one would be seen only by the scan of
// the lines (see the look-ahead check above).
bool TailUnseen(const Program& prog) {
  const int64_t n = prog.RecCount();
  for (int64_t i = 0; i < n; ++i) {
    switch (prog.Func(i)) {
      case FuncNum::Ldec:
      case FuncNum::Opts:
        return false;
      case FuncNum::Apnd:
      case FuncNum::Frst:
      case FuncNum::Ignr:
        if (i + std::max<int64_t>(prog.Op(i, 1), 0) >= n) return false;
        break;
      case FuncNum::Date:
      case FuncNum::Lkup:
      case FuncNum::Slct:
      case FuncNum::Valu:
        if (i == n - 1) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// prog with a NEXT (k > 0) or XIST (k < 0, lines -|k| to |k|) after its
// last entry, behind an IGNR so that the header line gets no field for it,
// and the window measures raised for it.
Program WithLookAhead(const Program& prog, int k) {
  Program p = prog;
  RecDef ignore;
  ignore.func = FuncNum::Ignr;
  ignore.op[0] = 1;
  p.RecDefs.push_back(ignore);
  const int32_t at = static_cast<int32_t>(p.ParamStr.size());
  RecDef e;
  if (k > 0) {
    for (const char* t : {"a", "b"}) {
      p.ParamStr.push_back(t);
      p.ParamUpper.push_back(UpperCase(t));
    }
    e.func = FuncNum::Next;
    e.op[0] = k;
    e.op[1] = at;
    e.op[2] = at + 1;
    p.MaxAhead = std::max<int64_t>(p.MaxAhead, k);
  } else {
    p.ParamStr.push_back("q");
    p.ParamUpper.push_back("Q");
    e.func = FuncNum::Xist;
    e.op[0] = at;
    e.op[1] = k;
    e.op[2] = -k;
    p.MaxAhead = std::max<int64_t>(p.MaxAhead, -k);
    p.MaxBehind = std::max<int64_t>(p.MaxBehind, -k);
  }
  p.WinTop = p.MaxAhead + p.MaxBehind + 2;
  p.RecDefs.push_back(e);
  return p;
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  if (size > 16384) return 0;
  std::vector<std::string> parts = SplitParts(data, size, 6);

  std::vector<std::string> args;
  {
    std::string_view rest = parts[0];
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      args.emplace_back(rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  CmdLine cl = GetOptions(args);
  if (cl.action != CmdLine::Action::Run) {
    if (cl.action == CmdLine::Action::Error) {
      FUZZ_CHECK(!cl.error.empty(), "");
    }
    return 0;
  }

  std::string& ini_text = parts[1];
  CleanTextFile(ini_text);
  std::optional<std::string> routine;
  if (!parts[2].empty()) {
    CleanTextFile(parts[2]);
    routine = parts[2];
  }
  Inputs in;
  if (!parts[3].empty()) {
    CleanTextFile(parts[3]);
    in.lookup = parts[3];
  }
  Program prog;
  {
    LineSource ini(ini_text);
    const std::optional<ConfigError> err = ReadIniFile(
        ini, cl.settings, kProgDir,
        [&](const std::string&) { return routine; }, prog);
    if (err) {
      FUZZ_CHECK(!err->message.empty() && err->message.back() == '\n', "");
      return 0;
    }
  }
  CheckProgram(prog);
  in.settings = cl.settings;
  // A read-size part that starts with 0xFF repeats the source to past
  // 160 KiB, more than the reader's buffer holds at first, so that it
  // moves and grows its buffer (a source without line ends is one line
  // that long); its reads are then larger.
  std::string_view read_sizes = parts[4];
  std::string& source = parts[5];
  size_t scale = 1;
  if (read_sizes.starts_with("\xFF") && !source.empty()) {
    read_sizes.remove_prefix(1);
    const std::string once = source;
    while (source.size() < (size_t{160} << 10)) source += once;
    scale = 64;
  }
  in.source = source;
  in.max_steps = kSpareSteps + static_cast<int64_t>(source.size());

  std::vector<size_t> sizes;
  for (const char c : read_sizes) {
    const unsigned b = static_cast<unsigned char>(c);
    sizes.push_back((b < 128 ? b + 1 : (b - 127) * 64) * scale);
    if (sizes.size() >= 64) break;
  }
  if (sizes.empty()) sizes.push_back(scale);

  const RunOut whole = RunOnce(in, prog, {}, false);
  const RunOut pieces = RunOnce(in, prog, sizes, true);
  CheckSame(whole, pieces, "whole source / small reads");

  const int64_t n = prog.RecCount();
  if (n > 0 && prog.Func(n - 1) == FuncNum::Fend) {
    const Program general = WithNoOpAtEnd(prog);
    CheckSame(whole, RunOnce(in, general, sizes, false),
              "routine / routine with a change of nothing after its FEND");
  }

  // A read that fails: the run stops with its message, unless the scan
  // ended before it. A write that fails: the run stops with its message,
  // and what was written is the start of the output.
  if (in.source.size() > 1 && read_sizes.size() % 2 == 1) {
    Faults f;
    f.read_at = static_cast<size_t>(whole.hash % in.source.size());
    const RunOut r = RunOnce(in, prog, sizes, false, f);
    FUZZ_CHECK(r.status == kExitOk || r.messages.ends_with(kReadFailure) ||
                   r.messages.find("Too Long") != std::string::npos,
               Show(r.messages));
  }
  if (whole.total > 0 && whole.total <= MemorySink::kKeep) {
    Faults f;
    f.write_after = whole.hash % whole.total;
    const RunOut r = RunOnce(in, prog, sizes, true, f);
    FUZZ_CHECK(r.status == kExitFailure &&
                   (r.messages.ends_with(kWriteFailure) ||
                    r.messages.find("Too Long") != std::string::npos),
               Show(r.messages));
    FUZZ_CHECK(r.total <= f.write_after &&
                   std::string_view(whole.kept).starts_with(r.kept),
               "written before the failure: " + Show(r.kept));
  }

  if (TailUnseen(prog)) {
    // The look-ahead's reach comes from the read sizes.
    const int pick = parts[4].empty() ? 1 : static_cast<unsigned char>(parts[4][0]);
    const int k = (pick % 2 == 0 ? 1 : -1) * (1 + (pick / 2) % 4);
    CheckSame(whole, RunOnce(in, WithLookAhead(prog, k), {}, false),
              "routine / routine with a look-ahead after its last entry");
  }

  const bool text_lines = in.settings.ReadLineType == 0 &&
                          in.source.find('\n') != std::string_view::npos;
  if (text_lines && in.source.find('\r') == std::string_view::npos) {
    const std::string crlf = LineFeedsAs(in.source, "\r\n");
    Inputs other = in;
    other.source = crlf;
    CheckSame(whole, RunOnce(other, prog, {}, false),
              "lines ended by LF / by CR LF");
  }
  if (text_lines && in.settings.IgnoreBlankLines != 0 && !HasOpts(prog)) {
    const std::string blanks = LineFeedsAs(in.source, "\n\n");
    Inputs other = in;
    other.source = blanks;
    CheckSame(whole, RunOnce(other, prog, sizes, false),
              "lines / lines with blank lines between them");
  }

  if (whole.status == kExitOk && whole.total <= MemorySink::kKeep &&
      !HasOpts(prog)) {
    const Settings& s = in.settings;
    if (s.OutputFormat == 4) CheckJsonLines(whole.kept);
    if (s.OutputFormat == 0 && s.FieldSeparator == "," && s.QuoteMark == "\"") {
      CheckCsv(whole.kept);
    }
  }
  return 0;
}
