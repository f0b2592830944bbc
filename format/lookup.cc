// LookupFiles: every lookup file is read once, cut into lines and columns,
// and indexed per key column, so that a lookup is one probe and gives what a
// fresh top-to-bottom scan of the file would give.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "format/format.h"
#include "model/text.h"

namespace lorvex {
namespace {

using Columns = std::vector<std::string>;

// Lines end at CR LF, a lone CR or a lone LF; a line end at the very end of
// the file does not start another line.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t b = 0;
  while (b < bytes.size()) {
    size_t e = bytes.find_first_of("\r\n", b);
    if (e == std::string_view::npos) {
      lines.push_back(bytes.substr(b));
      break;
    }
    lines.push_back(bytes.substr(b, e - b));
    b = e + 1;
    if (bytes[e] == '\r' && b < bytes.size() && bytes[b] == '\n') ++b;
  }
  return lines;
}

// Every column the tokenizer gives before the line is used up; columns
// further right are empty.
Columns CutColumns(std::string_view line) {
  Columns cols;
  do {
    size_t before = line.size();
    cols.push_back(NextToken(line));
    if (line.size() >= before) break;  // no progress: treat as used up
  } while (!line.empty());
  return cols;
}

std::string_view Column(const Columns& cols, int64_t k) {
  if (k < 1 || k > static_cast<int64_t>(cols.size())) return {};
  return cols[static_cast<size_t>(k - 1)];
}

// Keys are found by views of the text sought, without a copy.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const {
    return std::hash<std::string_view>()(s);
  }
};
struct KeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return a == b;
  }
};
using KeyIndex = std::unordered_map<std::string, size_t, KeyHash, KeyEqual>;

struct LookupFile {
  bool opened = false;
  std::vector<Columns> lines;
  // Per key column: upper-cased key text -> first line holding it.
  std::unordered_map<int64_t, KeyIndex> index;

  // The index of the key column used last, kept at hand.
  int64_t last_col = 0;
  const KeyIndex* last_index = nullptr;

  const KeyIndex& IndexFor(int64_t key_col) {
    if (last_index != nullptr && key_col == last_col) return *last_index;
    auto [it, added] = index.try_emplace(key_col);
    if (added) {
      for (size_t n = 0; n < lines.size(); ++n) {
        it->second.try_emplace(UpperCase(Column(lines[n], key_col)), n);
      }
    }
    last_col = key_col;
    last_index = &it->second;
    return it->second;
  }
};

// The results of the file and columns used last, by the key as given (a
// key gives one result, whatever its case): a run meets few distinct keys.
// A slot is good while its generation is the current one.
constexpr size_t kCacheSlots = 256;
constexpr size_t kCacheKey = 64;  // longer keys are not kept

struct CachedResult {
  uint64_t generation = 0;
  std::string key;
  std::string value;
};

// The slot of a key.
size_t SlotOf(std::string_view key) {
  return static_cast<size_t>(ShortTextHash(key) >> 56) % kCacheSlots;
}

}  // namespace

struct LookupFiles::Impl {
  Reader reader;
  Warn warn;
  std::unordered_map<std::string, LookupFile> files;  // by name as written
  // The file used last (entries of the map never move).
  const std::string* last_name = nullptr;
  LookupFile* last_file = nullptr;

  std::string key;  // the key sought, upper-cased; reused

  // What the cache holds results for.
  const LookupFile* cached_file = nullptr;
  int64_t cached_result_col = 0;
  int64_t cached_key_col = 0;
  uint64_t generation = 1;
  std::vector<CachedResult> cache = std::vector<CachedResult>(kCacheSlots);

  LookupFile& Load(std::string_view name) {
    if (last_file != nullptr && SameShortText(*last_name, name))
      return *last_file;
    auto [it, added] = files.try_emplace(std::string(name));
    LookupFile& f = it->second;
    last_name = &it->first;
    last_file = &f;
    if (!added) return f;
    std::optional<std::string> bytes =
        reader ? reader(it->first) : std::nullopt;
    if (!bytes) {
      if (warn) {
        warn("WARNING! Couldn't Open Lookup File '" + std::string(name) + "'");
      }
      return f;
    }
    f.opened = true;
    for (std::string_view line : SplitLines(*bytes)) {
      f.lines.push_back(CutColumns(line));
    }
    return f;
  }

  // The lookup itself, for a key in any case.
  void Find(std::string& out, LookupFile& f, int64_t result_col,
            int64_t key_col, std::string_view raw) {
    key.assign(raw);
    UpperInPlace(key);
    if (!f.opened || key_col < 1) {
      out += key;
      return;
    }
    const KeyIndex& index = f.IndexFor(key_col);
    auto hit = index.find(std::string_view(key));
    if (hit == index.end()) {
      out += key;
      return;
    }
    out += Column(f.lines[hit->second], result_col);
  }
};

LookupFiles::LookupFiles(Reader reader, Warn warn)
    : impl_(std::make_unique<Impl>()) {
  impl_->reader = std::move(reader);
  impl_->warn = std::move(warn);
}

LookupFiles::~LookupFiles() = default;

std::string LookupFiles::Lookup(const std::string& file, int64_t result_col,
                                int64_t key_col, const std::string& key_upper) {
  std::string out;
  AppendLookup(out, file, result_col, key_col, key_upper);
  return out;
}

void LookupFiles::AppendLookup(std::string& out, std::string_view file,
                               int64_t result_col, int64_t key_col,
                               std::string_view key) {
  Impl& m = *impl_;
  LookupFile& f = m.Load(file);
  if (&f != m.cached_file || result_col != m.cached_result_col ||
      key_col != m.cached_key_col) {
    m.cached_file = &f;
    m.cached_result_col = result_col;
    m.cached_key_col = key_col;
    ++m.generation;
  }
  if (key.size() > kCacheKey) {
    m.Find(out, f, result_col, key_col, key);
    return;
  }
  CachedResult& slot = m.cache[SlotOf(key)];
  if (slot.generation == m.generation && SameShortText(slot.key, key)) {
    out += slot.value;
    return;
  }
  const size_t before = out.size();
  m.Find(out, f, result_col, key_col, key);
  slot.generation = m.generation;
  slot.key.assign(key);
  slot.value.assign(out, before, std::string::npos);
}

}  // namespace lorvex
