// Shared pieces of the fuzz targets: cutting an input into parts, a failed
// check that libFuzzer sees as a crash, the compiled routine's invariants,
// and in-memory byte sources and sinks. Only public headers are used, so
// the targets hold whatever implementation lies behind them.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "model/program.h"

namespace lorvex::fuzz {

// Parts of an input are separated by this byte (ASCII record separator).
inline constexpr char kSep = '\x1e';

// The first max_parts - 1 parts cut at kSep; the last part is the rest,
// separators and all. Missing parts are empty.
inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size,
                                           size_t max_parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < max_parts) {
    const size_t at = rest.find(kSep);
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  parts.emplace_back(rest);
  parts.resize(max_parts);
  return parts;
}

[[noreturn]] inline void Fail(const char* file, int line, const char* what,
                              const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: check failed: %s\n", file, line, what);
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// A check of the target: a failure aborts, which libFuzzer reports with
// the input that caused it.
#define FUZZ_CHECK(cond, detail)                                   \
  do {                                                             \
    if (!(cond)) ::lorvex::fuzz::Fail(__FILE__, __LINE__, #cond,   \
                                      (detail));                   \
  } while (0)

// Control bytes shown as \xHH, for failure messages.
inline std::string Show(std::string_view s, size_t max = 400) {
  std::string out;
  for (size_t i = 0; i < s.size() && i < max; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  if (s.size() > max) out += "...";
  return out;
}

// s with each line feed written as end (CR LF, a CR, two line feeds).
inline std::string LineFeedsAs(std::string_view s, std::string_view end) {
  std::string out;
  for (const char c : s) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

inline char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The invariants of a compiled routine that the scan relies on: known
// codes; each operand of the kind its mnemonic gives (an unused one -1, a
// number 16-bit, a text an index into the pool, an optional text -1 or an
// index of a non-empty text); the pool and its upper-cased copy side by
// side, every text used; HeaderFlag set exactly when an optional text was
// given; and the window measures those the entries need.
inline void CheckProgram(const Program& p) {
  const int64_t pool = static_cast<int64_t>(p.ParamStr.size());
  FUZZ_CHECK(p.ParamUpper.size() == p.ParamStr.size(), "");
  for (int64_t j = 0; j < pool; ++j) {
    const std::string& s = p.ParamStr[static_cast<size_t>(j)];
    const std::string& u = p.ParamUpper[static_cast<size_t>(j)];
    FUZZ_CHECK(s.size() == u.size(), Show(s));
    for (size_t k = 0; k < s.size(); ++k) {
      FUZZ_CHECK(u[k] == AsciiUpper(s[k]), Show(s) + " / " + Show(u));
    }
  }
  std::vector<bool> used(static_cast<size_t>(pool), false);
  bool any_name = false;
  int64_t ahead = 0, behind = 0;
  auto need = [&](int64_t v) {
    if (v > 0) ahead = std::max(ahead, v);
    if (v < 0) behind = std::max(behind, -v);
  };
  for (int64_t i = 0; i < p.RecCount(); ++i) {
    const RecDef& e = p.RecDefs[static_cast<size_t>(i)];
    const Mnemonic* m = MnemonicOf(e.func);
    FUZZ_CHECK(m != nullptr, "entry " + std::to_string(i));
    for (int k = 0; k < 4; ++k) {
      const int32_t op = e.op[k];
      const std::string where =
          std::string(m->name) + " entry " + std::to_string(i) + " operand " +
          std::to_string(k + 1) + " = " + std::to_string(op);
      switch (m->ops[static_cast<size_t>(k)]) {
        case OpKind::Unused:
          FUZZ_CHECK(op == -1, where);
          break;
        case OpKind::Number:
          FUZZ_CHECK(op >= -32768 && op <= 32767, where);
          break;
        case OpKind::Text:
          FUZZ_CHECK(op >= 0 && op < pool, where);
          used[static_cast<size_t>(op)] = true;
          break;
        case OpKind::OptText:
          FUZZ_CHECK(op == -1 || (op >= 0 && op < pool), where);
          if (op >= 0) {
            FUZZ_CHECK(!p.ParamStr[static_cast<size_t>(op)].empty(), where);
            used[static_cast<size_t>(op)] = true;
            any_name = true;
          }
          break;
      }
    }
    switch (e.func) {
      case FuncNum::Ongo:
        if (e.op[0] < 0) need(e.op[0]);
        break;
      case FuncNum::Ldec:
        need(-1);
        break;
      case FuncNum::Linc:
        need(1);
        break;
      case FuncNum::Next:
        need(std::abs(int64_t{e.op[0]}));
        break;
      case FuncNum::Prev:
        need(-std::abs(int64_t{e.op[0]}));
        break;
      case FuncNum::Xist:
        need(e.op[1]);
        need(e.op[2]);
        break;
      default:
        break;
    }
  }
  for (int64_t j = 0; j < pool; ++j) {
    FUZZ_CHECK(used[static_cast<size_t>(j)],
               "pool text " + std::to_string(j) + " is used by no operand");
  }
  FUZZ_CHECK(p.HeaderFlag == any_name, "");
  const std::string measures = std::to_string(p.MaxAhead) + " " +
                               std::to_string(p.MaxBehind) + " " +
                               std::to_string(p.WinTop);
  FUZZ_CHECK(p.MaxAhead >= 0 && p.MaxBehind >= 0, measures);
  FUZZ_CHECK(p.WinTop == p.MaxAhead + p.MaxBehind + 2, measures);
  FUZZ_CHECK(p.MaxAhead == ahead && p.MaxBehind == behind,
             measures + " want " + std::to_string(ahead) + " " +
                 std::to_string(behind));
}

// The source bytes, handed out in reads of the sizes given in turn (none:
// as much as asked for). Once fail_at bytes are handed out, a read fails
// with EIO.
class MemorySource : public ByteSource {
 public:
  MemorySource(std::string_view data, std::vector<size_t> sizes = {},
               bool may_wait = false)
      : data_(data), sizes_(std::move(sizes)), may_wait_(may_wait) {}
  long Read(char* buf, size_t len) override {
    if (pos_ >= fail_at) {
      errno = EIO;
      return -1;
    }
    size_t n = std::min({len, data_.size() - pos_, fail_at - pos_});
    if (!sizes_.empty()) n = std::min(n, sizes_[reads_++ % sizes_.size()]);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }
  bool MayWait() const override { return may_wait_; }

  size_t fail_at = SIZE_MAX;

 private:
  std::string_view data_;
  std::vector<size_t> sizes_;
  size_t reads_ = 0;
  size_t pos_ = 0;
  bool may_wait_;
};

// Keeps the first kKeep bytes written and a hash and count of all of them,
// so that a routine that writes without end cannot exhaust memory. A write
// that would take the count past fail_after fails with ENOSPC.
class MemorySink : public ByteSink {
 public:
  static constexpr size_t kKeep = size_t{1} << 20;
  bool Write(const char* p, size_t len) override {
    if (len > fail_after - total) {
      errno = ENOSPC;
      return false;
    }
    if (kept.size() < kKeep) kept.append(p, std::min(len, kKeep - kept.size()));
    for (size_t i = 0; i < len; ++i) {
      hash = (hash ^ static_cast<unsigned char>(p[i])) * 0x100000001B3ull;
    }
    total += len;
    ++writes;
    return true;
  }
  uint64_t fail_after = UINT64_MAX;
  std::string kept;
  uint64_t hash = 0xCBF29CE484222325ull;
  uint64_t total = 0;
  uint64_t writes = 0;
};

}  // namespace lorvex::fuzz
