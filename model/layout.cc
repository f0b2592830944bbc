#include "model/layout.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lorvex {
namespace {

using Kind = RecordLayout::Kind;

// Records kept by one layout hold at most about this many parts: a routine
// with many block ends over long ranges does not keep a copy of nearly the
// whole routine per range. Past it, the records kept so far are dropped.
constexpr size_t kKeptParts = size_t{1} << 18;

Kind KindOf(FuncNum f) {
  if (IsFieldCommand(f)) return Kind::kCapture;
  if (IsConverting(f)) return Kind::kConverting;
  if (IsGroup(f)) return f == FuncNum::Frst ? Kind::kFirst : Kind::kAppend;
  return Kind::kNone;
}

bool IsGroupKind(Kind k) { return k == Kind::kFirst || k == Kind::kAppend; }

// The JSON keys of fields with these names: a field's name, else "field"
// and its 1-based position; a key the record has already gets the lowest
// free suffix _2, _3, ...
std::vector<std::string> JsonKeys(const std::vector<std::string_view>& names) {
  std::vector<std::string> keys;
  keys.reserve(names.size());
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, int64_t> next_suffix;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string key(names[k]);
    if (key.empty()) key = "field" + std::to_string(k + 1);
    if (used.count(key) != 0) {
      const std::string base = key;
      int64_t& n = next_suffix.try_emplace(base, 2).first->second;
      do {
        key = base + "_" + std::to_string(n++);
      } while (used.count(key) != 0);
    }
    used.insert(key);
    keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace

RecordLayout::RecordLayout(const Program& prog) : prog_(prog), walk_(prog) {}

RecordLayout::Record RecordLayout::Make(int64_t first, int64_t last,
                                        bool whole) const {
  Record r;
  r.first = first;
  r.last = last;
  const int64_t count = prog_.RecCount();
  auto part_of = [&](const FieldWalk::Field& f) {
    Part p;
    p.at = f.at;
    p.next = f.next;
    if (f.at >= 0) {
      p.kind = KindOf(prog_.Func(f.at));
      if (p.kind == Kind::kConverting && f.at + 1 < count) p.in = f.at + 1;
    }
    return p;
  };
  // The fields as the walk gives them: one, then more while the walk goes
  // on inside the range.
  for (int64_t cursor = first;;) {
    const FieldWalk::Field f = walk_.Next(cursor, last);
    r.fields.push_back(part_of(f));
    r.names.push_back(walk_.Name(f.at));
    if (!whole || f.next <= cursor) break;
    cursor = f.next;
    if (cursor > last) break;
  }
  // The members of each group, in the order the groups are met, each
  // group's side by side: a group's members are the fields of the walk over
  // the entries it counts. Groups may nest as deep as the routine is long,
  // so they wait in a list rather than on the call stack; every entry is
  // looked at once at most, as the groups' walks never overlap.
  struct Waiting {
    bool is_field;
    size_t index;  // in fields or members
    size_t field;  // the field it belongs to
  };
  std::vector<Waiting> waiting;
  for (size_t k = 0; k < r.fields.size(); ++k) {
    if (IsGroupKind(r.fields[k].kind)) waiting.push_back({true, k, k});
  }
  std::vector<bool> stops(r.fields.size(), false);
  for (size_t n = 0; n < waiting.size(); ++n) {
    const Waiting w = waiting[n];
    auto group = [&]() -> Part& {
      return w.is_field ? r.fields[w.index] : r.members[w.index];
    };
    const int64_t at = group().at;
    if (group().kind == Kind::kAppend) stops[w.field] = true;
    const int64_t top = at + std::max<int64_t>(prog_.Op(at, 1), 0);
    const size_t begin = r.members.size();
    bool captures = true;
    for (int64_t c = at + 1; c <= top;) {
      const FieldWalk::Field m = walk_.Next(c, top);
      c = m.next;
      if (m.at < 0) continue;  // the rest of the members give no field
      const Part p = part_of(m);
      captures = captures && p.kind == Kind::kCapture;
      if (IsGroupKind(p.kind)) {
        waiting.push_back({false, r.members.size(), w.field});
      }
      r.members.push_back(p);
    }
    Part& g = group();
    g.begin = begin;
    g.end = r.members.size();
    g.plain = captures && top > at &&
              g.end - g.begin == static_cast<size_t>(top - at);
  }
  r.plain = true;
  for (size_t k = 0; k < r.fields.size(); ++k) {
    const Part& f = r.fields[k];
    if (stops[k]) r.stoppable_end = k + 1;
    if (f.kind == Kind::kNone || (IsGroupKind(f.kind) && !f.plain)) {
      r.plain = false;
    }
  }
  return r;
}

RecordLayout::Record& RecordLayout::Find(int64_t first, int64_t last) {
  const auto range = std::make_pair(first, last);
  auto it = kept_.find(range);
  if (it == kept_.end()) {
    Record r = Make(first, last, true);
    r.fields.shrink_to_fit();
    r.members.shrink_to_fit();
    r.names.shrink_to_fit();
    const size_t parts = r.fields.size() + r.members.size();
    if (kept_parts_ + parts > kKeptParts) {
      kept_.clear();
      kept_parts_ = 0;
    }
    kept_parts_ += parts;
    it = kept_.emplace(range, std::move(r)).first;
  }
  latest_ = &it->second;
  return *latest_;
}

const RecordLayout::Record& RecordLayout::Keyed(int64_t first,
                                                 int64_t last) {
  Of(first, last);
  if (latest_->keys.empty()) latest_->keys = JsonKeys(latest_->names);
  return *latest_;
}

RecordLayout::Record RecordLayout::First(int64_t cursor, int64_t last) const {
  return Make(cursor, last, false);
}

}  // namespace lorvex
