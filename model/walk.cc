#include "model/walk.h"

#include <algorithm>
#include <limits>

namespace lorvex {
namespace {

// The member count of a group or IGNR entry; a negative count is none.
int64_t CountOf(const Program& prog, int64_t i) {
  return std::max<int64_t>(prog.Op(i, 1), 0);
}

int64_t Past(int64_t last) {
  return last < std::numeric_limits<int64_t>::max() ? last + 1 : last;
}

// The ParamStr index of entry i's own name, -1 when it has none (an empty
// name is none).
int32_t OwnName(const Program& prog, int64_t i) {
  const int32_t r = prog.Op(i, 4);
  if (r < 0 || r >= static_cast<int64_t>(prog.ParamStr.size()) ||
      prog.ParamStr[static_cast<size_t>(r)].empty()) {
    return -1;
  }
  return r;
}

}  // namespace

bool FieldWalk::GivesField(FuncNum f) {
  return IsFieldCommand(f) || IsConverting(f) || IsGroup(f);
}

FieldWalk::FieldWalk(const Program& prog) : prog_(prog) {
  const int64_t count = std::max<int64_t>(prog.RecCount(), 0);
  const size_t n = static_cast<size_t>(count);
  after_.resize(n);
  name_.assign(n, -1);
  // A group's members are walked as a record is, with its last member as
  // the range's end: from its first member along after_ until the walk
  // passes the last one (or runs past the routine inside it, which ends the
  // walk just past the last member). after_ only goes forward, so it links
  // the entries into trees, and that end is the first entry on the path
  // from the first member that lies past the last member. Groups may nest
  // and overlap as deep as the routine is long; skip links (each entry's
  // jump names an entry further along its path, chosen so that any entry
  // on it is reached in logarithmically many steps) keep every search
  // short. Entries are done from the last one, so all links point to
  // entries already done; a position past the routine ends every path.
  std::vector<int64_t> depth(n), jump(n);
  auto depth_of = [&](int64_t x) {
    return x < count ? depth[static_cast<size_t>(x)] : 0;
  };
  auto jump_of = [&](int64_t x) {
    return x < count ? jump[static_cast<size_t>(x)] : x;
  };
  for (int64_t i = count - 1; i >= 0; --i) {
    const FuncNum f = prog.Func(i);
    int64_t after = i + 1;
    int32_t name = OwnName(prog, i);
    if (IsGroup(f)) {
      const int64_t top = i + CountOf(prog, i);
      int64_t x = i + 1;
      while (x <= top && x < count) {
        const int64_t skip = jump[static_cast<size_t>(x)];
        x = skip <= top ? skip : after_[static_cast<size_t>(x)];
      }
      after = x <= top ? Past(top) : x;
      if (name < 0 && top > i && i + 1 < count) {
        name = name_[static_cast<size_t>(i + 1)];
      }
    } else if (IsConverting(f)) {
      after = i + 2;
      if (i + 1 < count && IsFieldCommand(prog.Func(i + 1))) {
        name = OwnName(prog, i + 1);
      }
    } else if (f == FuncNum::Ignr) {
      after = i + CountOf(prog, i) + 1;
    }
    const size_t k = static_cast<size_t>(i);
    after_[k] = after;
    name_[k] = name;
    depth[k] = depth_of(after) + 1;
    const int64_t up = jump_of(after);
    jump[k] =
        depth_of(after) - depth_of(up) == depth_of(up) - depth_of(jump_of(up))
            ? jump_of(up)
            : after;
  }
}

FieldWalk::Field FieldWalk::Next(int64_t cursor, int64_t last) const {
  const int64_t count = static_cast<int64_t>(after_.size());
  int64_t i = cursor;
  if (i < 0 && i <= last) i = std::min<int64_t>(0, Past(last));
  while (i <= last) {
    if (i >= count) return {-1, Past(last)};  // no entry out there gives one
    const size_t k = static_cast<size_t>(i);
    if (GivesField(prog_.Func(i))) return {i, after_[k]};
    i = after_[k];
  }
  return {-1, i};
}

std::string_view FieldWalk::Name(int64_t at) const {
  if (at < 0 || at >= static_cast<int64_t>(name_.size())) return {};
  const int32_t r = name_[static_cast<size_t>(at)];
  return r < 0 ? std::string_view() : prog_.ParamStr[static_cast<size_t>(r)];
}

}  // namespace lorvex
