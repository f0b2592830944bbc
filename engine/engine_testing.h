// Test helpers for the engine: routines built by hand, in-memory byte
// sources and sinks, and a Run() that scans a source and returns the bytes
// written.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "engine/engine.h"
#include "engine/scan.h"
#include "format/format.h"
#include "model/program.h"
#include "model/settings.h"

namespace lorvex::testing {

// An operand: a number, or a text that goes into ParamStr. -1 is "absent".
struct Arg {
  Arg(int n) : num(n) {}           // NOLINT: implicit on purpose
  Arg(const char* s) : text(s) {}  // NOLINT
  int32_t num = -1;
  std::optional<std::string> text;
};

struct E {
  FuncNum func;
  std::vector<Arg> ops = {};
};

// The window measures as the compiler raises them.
inline void Measure(Program& p) {
  auto ahead = [&](int64_t v) { p.MaxAhead = std::max(p.MaxAhead, v); };
  auto behind = [&](int64_t v) { p.MaxBehind = std::max(p.MaxBehind, v); };
  for (const RecDef& r : p.RecDefs) {
    switch (r.func) {
      case FuncNum::Linc:
        ahead(1);
        break;
      case FuncNum::Ldec:
        behind(1);
        break;
      case FuncNum::Next:
        ahead(std::abs(r.op[0]));
        break;
      case FuncNum::Prev:
        behind(std::abs(r.op[0]));
        break;
      case FuncNum::Ongo:
        if (r.op[0] < 0) behind(-r.op[0]);
        break;
      case FuncNum::Xist:
        for (int k = 1; k <= 2; ++k) {
          if (r.op[k] < 0)
            behind(-r.op[k]);
          else
            ahead(r.op[k]);
        }
        break;
      default:
        break;
    }
  }
  p.WinTop = p.MaxAhead + p.MaxBehind + 2;
}

inline Program Build(std::initializer_list<E> entries) {
  Program p;
  for (const E& e : entries) {
    RecDef r;
    r.func = e.func;
    for (size_t k = 0; k < e.ops.size() && k < 4; ++k) {
      const Arg& a = e.ops[k];
      if (a.text) {
        r.op[k] = static_cast<int32_t>(p.ParamStr.size());
        p.ParamStr.push_back(*a.text);
        p.ParamUpper.push_back(UpperCase(*a.text));
      } else {
        r.op[k] = a.num;
      }
    }
    p.RecDefs.push_back(r);
  }
  Measure(p);
  return p;
}

// The bytes of data, at most max_read per Read (or, when read_sizes is not
// empty, at most its sizes in turn, over and over); Read fails with
// fail_errno once fail_at bytes have been handed out (when fail_at >= 0).
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, size_t max_read = 0)
      : data_(std::move(data)), max_read_(max_read) {}
  long Read(char* buf, size_t len) override {
    ++reads;
    if (on_read) on_read();
    if (fail_at >= 0 && pos_ >= static_cast<size_t>(fail_at)) {
      errno = fail_errno;
      return -1;
    }
    size_t n = std::min(len, data_.size() - pos_);
    if (max_read_ > 0) n = std::min(n, max_read_);
    if (!read_sizes.empty()) {
      n = std::min(n, read_sizes[static_cast<size_t>(reads - 1) %
                                 read_sizes.size()]);
    }
    if (fail_at >= 0) n = std::min(n, static_cast<size_t>(fail_at) - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }
  bool MayWait() const override { return may_wait; }

  bool may_wait = false;
  int64_t fail_at = -1;
  int fail_errno = EIO;
  int reads = 0;
  std::vector<size_t> read_sizes;
  std::function<void()> on_read;

 private:
  std::string data_;
  size_t pos_ = 0;
  size_t max_read_;
};

// Collects the bytes written; fails with fail_errno on the first write once
// fail_after bytes have been taken (when fail_after >= 0).
class StringSink : public ByteSink {
 public:
  bool Write(const char* p, size_t len) override {
    if (fail_after >= 0 &&
        data.size() + len > static_cast<size_t>(fail_after)) {
      errno = fail_errno;
      return false;
    }
    data.append(p, len);
    return true;
  }
  std::string data;
  int64_t fail_after = -1;
  int fail_errno = ENOSPC;
};

inline LookupFiles NoLookups() {
  return LookupFiles([](const std::string&) { return std::nullopt; },
                     [](const std::string&) {});
}

struct RunResult {
  std::string out;
  ScanResult scan;
};

inline RunResult RunWith(const Program& prog, Settings& settings,
                         StringSource& source, size_t max_text = kMaxFieldText) {
  StringSink sink;
  Output out(sink);
  LookupFiles lookups = NoLookups();
  RunResult r;
  r.scan = RunScan(prog, settings, source, out, lookups, "in.log", "out.csv",
                   nullptr, max_text);
  out.Flush();
  r.out = sink.data;
  return r;
}

// The bytes a scan of source writes.
inline std::string Run(const Program& prog, Settings settings,
                       std::string source) {
  StringSource src(std::move(source));
  return RunWith(prog, settings, src).out;
}

inline std::string Run(const Program& prog, std::string source) {
  return Run(prog, Settings{}, std::move(source));
}

}  // namespace lorvex::testing
