// The record writer: one output record from a range of entries, and the reset
// of the captures after it. Internal to engine/.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "format/format.h"
#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

// What a capture becomes after a record: LAST keeps its text, XIST, ONST,
// NOST and FALS read as the false text, TRUE as the true text, every other
// entry as empty.
enum class Reset { Keep, Empty, True, False };
inline Reset ResetTo(FuncNum f) {
  switch (f) {
    case FuncNum::Last:
      return Reset::Keep;
    case FuncNum::Xist:
    case FuncNum::Onst:
    case FuncNum::Nost:
    case FuncNum::Fals:
      return Reset::False;
    case FuncNum::True:
      return Reset::True;
    default:
      return Reset::Empty;
  }
}

// A growing byte buffer whose appends of a few bytes are a couple of moves.
class RecordBuf {
 public:
  void clear() { n_ = 0; }
  std::string_view View() const { return {p_.get(), n_}; }
  void operator+=(char c) {
    Room(1);
    p_[n_++] = c;
  }
  void append(std::string_view s) {
    const size_t k = s.size();
    Room(k + 16);
    char* d = p_.get() + n_;
    if (k <= 16) {
      // Two moves that may overlap cover every length from 4 to 16.
      if (k >= 8) {
        Move8(d, s.data());
        Move8(d + k - 8, s.data() + k - 8);
      } else if (k >= 4) {
        Move4(d, s.data());
        Move4(d + k - 4, s.data() + k - 4);
      } else {
        for (size_t j = 0; j < k; ++j) d[j] = s[j];
      }
    } else {
      std::memcpy(d, s.data(), k);
    }
    n_ += k;
  }

 private:
  static void Move8(char* d, const char* s) {
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
  }
  static void Move4(char* d, const char* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
  }
  void Room(size_t k) {
    if (cap_ - n_ >= k) return;
    const size_t cap = std::max(cap_ * 2, n_ + k + 256);
    std::unique_ptr<char[]> q(new char[cap]);
    if (n_ > 0) std::memcpy(q.get(), p_.get(), n_);
    p_ = std::move(q);
    cap_ = cap;
  }
  std::unique_ptr<char[]> p_;
  size_t n_ = 0;
  size_t cap_ = 0;
};

class RecordWriter {
 public:
  // Everything passed must outlive the writer; settings is read anew for
  // every record. max_text bounds every text a field builds.
  RecordWriter(const Program& prog, const Settings& settings,
               std::vector<std::string>& last_str, LookupFiles& lookups,
               Output& out, size_t max_text);

  // Writes the record of entries first..last (last may be below first: one
  // empty field) and resets the captures. False, with nothing written, when
  // a field text would pass max_text; TooLongEntry() then names the entry.
  bool Write(int64_t first, int64_t last);
  // The same record when its fields are plain captures (alone or in
  // groups) written as CSV, with views[j] as the text of entry j; false,
  // with nothing written, when Write must format it.
  bool WriteViews(int64_t first, int64_t last,
                  const std::vector<std::string_view>& views);
  int64_t TooLongEntry() const { return too_long_; }

 private:
  // One step of a record's plan: a plain capture, a converting entry, or a
  // FRST or another group of plain captures at entry `at`; cursor is where the formatter's
  // walk would stand before it.
  struct Step {
    enum Kind : uint8_t { kCapture, kConverting, kFirst, kGroup } kind;
    int64_t at;
    int64_t cursor;
  };
  struct Plan {
    int64_t first = 0;
    int64_t last = 0;
    std::vector<Step> steps;
    int64_t rest = 0;  // where the formatter's walk goes on after the steps
    bool plain = false;  // the steps are the whole record, none converting
  };
  Plan MakePlan(int64_t first, int64_t last) const;
  const Plan& PlanFor(int64_t first, int64_t last);

  void AddJsonMember(std::string_view key, std::string_view value);
  bool HasPlainMembers(int64_t i) const;
  bool PlainGroup(int64_t i);
  bool NothingCanFail(int64_t from, int64_t last) const;
  void ResetAfterRecord();

  const Program& prog_;
  const Settings& settings_;
  std::vector<std::string>& last_str_;
  LookupFiles& lookups_;
  Output& out_;
  size_t max_text_;
  int64_t too_long_ = -1;
  std::string record_;   // reused for every record
  RecordBuf fast_;       // a CSV record of planned steps
  std::string group_;    // a group's value, reused
  std::string scratch_;  // a converted value, reused
  // The captures reset after each record, with what they become.
  std::vector<std::pair<int64_t, Reset>> resets_;
  // Plans of the record ranges met so far (a routine has a few).
  std::deque<Plan> plans_;
  const Plan* plan_ = nullptr;
  std::string key_;
  std::unordered_set<std::string> used_keys_;
  std::unordered_map<std::string, int64_t> next_suffix_;
};

// After a record: LAST keeps its text, XIST, ONST, NOST and FALS read as the
// false text, TRUE as the true text, every other entry as empty.
void ResetCaptures(const Program& prog, const Settings& settings,
                   std::vector<std::string>& last_str);

// The encoding step of FormatField: 1 is C-style escaping, any other value
// leaves the text as it is.
std::string EncodeField(std::string text, int16_t encode_format);

// Appends text as the inside of a JSON string: escapes for quote, backslash
// and control bytes, valid UTF-8 as it is, other bytes as \u00XX.
void AppendJsonText(std::string& out, std::string_view text);

}  // namespace lorvex
