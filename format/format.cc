// Field values and the field commands behind them.

#include "format/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace lorvex {
namespace {

constexpr size_t kMaxSelectItems = 41;

// The capture of entry i; nothing captures past the routine's end.
[[gnu::always_inline]] inline std::string_view Captured(const FieldContext& ctx,
                                                        int64_t i) {
  if (i < 0 || i >= ctx.prog.RecCount()) return {};
  if (ctx.views != nullptr) {
    if (i >= static_cast<int64_t>(ctx.views->size())) return {};
    return (*ctx.views)[static_cast<size_t>(i)];
  }
  if (i >= static_cast<int64_t>(ctx.LastStr.size())) return {};
  return ctx.LastStr[static_cast<size_t>(i)];
}

// Text operand k of entry i; the empty text when absent or out of the pool.
std::string_view OpText(const Program& prog, int64_t i, int k) {
  int32_t r = prog.Op(i, k);
  if (r < 0 || r >= static_cast<int64_t>(prog.ParamStr.size())) return {};
  return prog.ParamStr[static_cast<size_t>(r)];
}

int64_t Past(int64_t last) {
  return last < std::numeric_limits<int64_t>::max() ? last + 1 : last;
}

// The decimal text of a number: a whole value within 64 bits as an integer,
// anything else as the shortest text that reads back as the same double.
std::string NumberText(double v) {
  if (std::isfinite(v) && v == std::floor(v) && v >= -0x1p63 && v < 0x1p63) {
    return std::to_string(static_cast<int64_t>(v));
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// The number text of the hexadecimal (base 16) or octal (base 8) digits at
// the start of digits, as NumVal reads them after "&H" or "&O". A value
// that fits in 64 bits is written exactly; a longer one as NumVal's real.
std::string RadixText(std::string_view digits, int base) {
  uint64_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : base;
    if (d >= base) break;
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) {
      return NumberText(
          NumVal((base == 16 ? "&H" : "&O") + std::string(digits)));
    }
    v = v * base + d;
  }
  return std::to_string(v);
}

bool StartsWithUpper(std::string_view s, std::string_view upper_prefix) {
  return s.size() >= upper_prefix.size() &&
         UpperCase(s.substr(0, upper_prefix.size())) == upper_prefix;
}

// Whether key, upper-cased, is item (already upper-cased).
[[gnu::always_inline]] inline bool IsItem(std::string_view key,
                                          std::string_view item) {
  if (key.size() != item.size()) return false;
  for (size_t k = 0; k < key.size(); ++k) {
    if (UpperByte(key[k]) != item[k]) return false;
  }
  return true;
}

// Up to eight bytes, upper-cased, as one number (first byte lowest).
[[gnu::always_inline]] inline uint64_t PackUpper(std::string_view s) {
  uint64_t w = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    w |= static_cast<uint64_t>(static_cast<unsigned char>(UpperByte(s[k])))
         << (8 * k);
  }
  return w;
}

// A SLCT list split at every ";", only its first items kept, upper-cased;
// an item of at most eight bytes is also kept packed with its size, so that
// a short key is matched one number at a time.
struct SelectList {
  struct Short {
    uint64_t packed;
    size_t size;  // above 8 for a long item
  };
  bool known = false;
  std::string text;
  std::vector<std::string> items;
  std::vector<Short> shorts;  // one per item
};

// SLCT: the base plus the position of the key in the list, else the else
// text. The key and the items compare upper-cased, and DEFAULT is never
// found. The list met last is kept split.
void AppendSelect(const FieldContext& ctx, int64_t i, std::string& out) {
  const Program& prog = ctx.prog;
  const std::string_view list = OpText(prog, i, 3);
  thread_local SelectList last;
  SelectList& split = last;
  if (!split.known || !SameShortText(list, split.text)) {
    split.text.assign(list);
    split.items.clear();
    split.shorts.clear();
    std::string_view rest = list;
    for (size_t n = 0; n < kMaxSelectItems; ++n) {
      const size_t semi = rest.find(';');
      const std::string_view item = rest.substr(0, semi);
      split.items.push_back(UpperCase(item));
      split.shorts.push_back(
          {item.size() <= 8 ? PackUpper(item) : 0, item.size()});
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    split.known = true;
  }
  const std::string_view key = Captured(ctx, i + 1);
  int64_t k = -1;
  if (!IsItem(key, "DEFAULT")) {
    const size_t count = split.items.size();
    if (key.size() <= 8) {
      const uint64_t packed = PackUpper(key);
      const SelectList::Short* shorts = split.shorts.data();
      for (size_t n = 0; n < count; ++n) {
        if (shorts[n].packed == packed && shorts[n].size == key.size()) {
          k = static_cast<int64_t>(n);
          break;
        }
      }
    } else {
      for (size_t n = 0; n < count; ++n) {
        if (IsItem(key, split.items[n])) {
          k = static_cast<int64_t>(n);
          break;
        }
      }
    }
  }
  if (k == -1) {
    out += OpText(prog, i, 2);
    return;
  }
  const int64_t v = static_cast<int64_t>(prog.Op(i, 1)) + k;
  if (v >= 0 && v < 10) {
    out += static_cast<char>('0' + v);
    return;
  }
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end.ptr);
}

std::string ValueField(const FieldContext& ctx, int64_t i) {
  const Program& prog = ctx.prog;
  int32_t base = std::clamp<int32_t>(prog.Op(i, 1), -32768, 32767);
  return lorvex::ValueField(Captured(ctx, i + 1), OpText(prog, i, 2),
                            static_cast<int16_t>(base));
}

using Kind = RecordLayout::Kind;
using Part = RecordLayout::Part;

// An APND or FRST whose members are being read.
struct Group {
  const Part* part;
  size_t next;  // the next member to read (an index into the members)
  std::string value;

  bool First() const { return part->kind == Kind::kFirst; }
  // FRST stops at its first member that is not empty once trimmed.
  bool WantsMore() const {
    return next < part->end && (!First() || value.empty());
  }
};

// A member's value, trimmed, joins an APND's text (false, with the entry
// noted, when the text would pass the size limit) or becomes a FRST's.
bool TakeMember(FieldContext& ctx, Group& g, std::string_view piece) {
  piece = Trim(piece);
  if (g.First()) {
    g.value.assign(piece);
    return true;
  }
  if (g.value.size() + piece.size() > ctx.max_text) {
    ctx.too_long_entry = g.part->at;
    return false;
  }
  g.value += piece;
  return true;
}

// The same for the value of a group member, which is trimmed already (a
// FRST's is, and an APND's joins trimmed pieces).
bool TakeGroupValue(FieldContext& ctx, Group& g, std::string&& value) {
  if (g.value.empty() && value.size() <= ctx.max_text) {
    g.value = std::move(value);
    return true;
  }
  return TakeMember(ctx, g, value);
}

bool IsGroupPart(const Part& p) {
  return p.kind == Kind::kFirst || p.kind == Kind::kAppend;
}

// The value of group into out; false when a text would pass the size
// limit. Every member is looked at once at most.
bool GroupValue(FieldContext& ctx, const RecordLayout::Record& r,
                const Part& group, std::string& out) {
  // Kept from call to call: a deep stack is not allocated anew per field.
  thread_local std::vector<Group> open;
  open.clear();
  open.push_back({&group, group.begin, {}});
  std::string converted;
  for (;;) {
    Group& g = open.back();
    if (g.WantsMore()) {
      const Part& m = r.members[g.next++];
      if (IsGroupPart(m)) {
        open.push_back({&m, m.begin, {}});  // g is not used after this
        continue;
      }
      if (m.kind == Kind::kCapture) {
        if (!TakeMember(ctx, g, Captured(ctx, m.at))) return false;
        continue;
      }
      converted.clear();
      AppendConverted(ctx, m.at, converted);
      if (!TakeMember(ctx, g, converted)) return false;
      continue;
    }
    // Every member read: the group's value is a member of the group around
    // it, or the result.
    if (open.size() == 1) {
      out = std::move(g.value);
      return true;
    }
    std::string value = std::move(g.value);
    open.pop_back();
    if (!TakeGroupValue(ctx, open.back(), std::move(value))) return false;
  }
}

}  // namespace

bool AppendFieldValue(FieldContext& ctx, const RecordLayout::Record& r,
                      const Part& field, std::string& out) {
  switch (field.kind) {
    case Kind::kNone:
      return true;
    case Kind::kCapture:
      out += Captured(ctx, field.at);
      return true;
    case Kind::kConverting:
      AppendConverted(ctx, field.at, out);
      return true;
    case Kind::kFirst:
    case Kind::kAppend: {
      if (out.empty()) return GroupValue(ctx, r, field, out);
      std::string value;
      if (!GroupValue(ctx, r, field, value)) return false;
      out += value;
      return true;
    }
  }
  return true;
}

std::string GetFieldStr(FieldContext& ctx, int64_t& index, int64_t last,
                        int64_t* at) {
  std::optional<RecordLayout> own;
  const RecordLayout& layout = ctx.layout ? *ctx.layout : own.emplace(ctx.prog);
  const RecordLayout::Record r = layout.First(index, last);
  const Part& field = r.fields.front();
  if (at) *at = field.at;
  std::string value;
  if (!AppendFieldValue(ctx, r, field, value)) {
    index = std::max(index, Past(last));
    if (at) *at = -1;
    return std::string();
  }
  index = field.next;
  return value;
}

bool AppendConverted(FieldContext& ctx, int64_t i, std::string& out) {
  if (i < 0 || i >= ctx.prog.RecCount()) return false;
  switch (ctx.prog.Func(i)) {
    case FuncNum::Date:
      AppendDateStr(out, Captured(ctx, i + 1), OpText(ctx.prog, i, 1),
                    ctx.date_layout);
      return true;
    case FuncNum::Lkup:
      ctx.lookups.AppendLookup(out, OpText(ctx.prog, i, 3), ctx.prog.Op(i, 1),
                               ctx.prog.Op(i, 2), Captured(ctx, i + 1));
      return true;
    case FuncNum::Slct:
      AppendSelect(ctx, i, out);
      return true;
    case FuncNum::Valu:
      out += ValueField(ctx, i);
      return true;
    default:
      return false;
  }
}

std::string ValueField(std::string_view v, std::string_view notation,
                       int16_t fallback) {
  std::string upper = UpperCase(notation);
  std::string fallback_text = std::to_string(fallback);
  if (upper == "BASIC") {
    std::string_view w = v.substr(std::min(v.find_first_not_of(' '), v.size()));
    // NumVal skips the same leading blanks before the "&H" or "&O".
    if (StartsWithUpper(w, "&H")) return RadixText(w.substr(2), 16);
    if (StartsWithUpper(w, "&O")) return RadixText(w.substr(2), 8);
    return fallback_text;
  }
  if (upper == "C") {
    if (StartsWithUpper(v, "0X")) return RadixText(v.substr(2), 16);
    if (!v.empty() && v[0] == '0') return RadixText(v, 8);
    if (!v.empty() && v[0] >= '1' && v[0] <= '9') return NumberText(NumVal(v));
    return fallback_text;
  }
  if (upper == "ASM") return std::string(v);
  return NumberText(NumVal(v));
}

}  // namespace lorvex
