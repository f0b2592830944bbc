// LookupFiles: every lookup file is read once and kept as its bytes, with
// one hash index per key column that holds where each key's first line
// starts, so that a lookup is one probe and gives what a fresh
// top-to-bottom scan of the file would give. Columns are cut from a line
// when they are needed; the index costs a few bytes per line, so a file
// costs little more than its own size.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text.h"
#include "format/format.h"
#include "model/settings.h"

namespace lorvex {
namespace {

// Line starts fit in 32 bits.
static_assert(kMaxFileBytes < std::numeric_limits<uint32_t>::max());

// Lines end at CR LF, a lone CR or a lone LF; a line end at the very end of
// the file does not start another line. Calls f with each line's start.
template <typename F>
void ForEachLineStart(std::string_view bytes, F f) {
  size_t b = 0;
  while (b < bytes.size()) {
    f(b);
    const size_t e = bytes.find_first_of("\r\n", b);
    if (e == std::string_view::npos) return;
    b = e + 1;
    if (bytes[e] == '\r' && b < bytes.size() && bytes[b] == '\n') ++b;
  }
}

std::string_view LineAt(std::string_view bytes, size_t start) {
  const size_t e = bytes.find_first_of("\r\n", start);
  return bytes.substr(start, e == std::string_view::npos ? e : e - start);
}

// Column k of a line: every column the tokenizer gives before the line is
// used up; columns further right (and below 1) are empty.
std::string ColumnAt(std::string_view line, int64_t k) {
  if (k < 1) return {};
  do {
    const size_t before = line.size();
    std::string token = NextToken(line);
    if (--k == 0) return token;
    if (line.size() >= before) break;  // no progress: treat as used up
  } while (!line.empty());
  return {};
}

size_t KeyHash(std::string_view key) {
  return std::hash<std::string_view>()(key);
}

// The first line of each key of one key column, by open addressing: a slot
// holds a line start + 1 (0: free) and a byte of the key's hash, so that
// most probes that miss compare no text.
struct KeyIndex {
  std::vector<uint32_t> at;
  std::vector<uint8_t> tag;
  size_t mask = 0;

  static uint8_t Tag(size_t h) { return static_cast<uint8_t>(h >> 24); }

  // The slot that holds key, or the free slot where it belongs.
  size_t Probe(std::string_view bytes, int64_t key_col, std::string_view key,
               size_t h) const {
    const uint8_t t = Tag(h);
    for (size_t s = h & mask;; s = (s + 1) & mask) {
      if (at[s] == 0) return s;
      if (tag[s] == t &&
          UpperCase(ColumnAt(LineAt(bytes, at[s] - 1), key_col)) == key) {
        return s;
      }
    }
  }

  void Build(std::string_view bytes, size_t lines, int64_t key_col) {
    size_t size = 8;
    while (size < lines + lines / 3 + 1) size <<= 1;  // at most 3/4 full
    at.assign(size, 0);
    tag.assign(size, 0);
    mask = size - 1;
    ForEachLineStart(bytes, [&](size_t start) {
      const std::string key =
          UpperCase(ColumnAt(LineAt(bytes, start), key_col));
      const size_t h = KeyHash(key);
      const size_t s = Probe(bytes, key_col, key, h);
      if (at[s] != 0) return;  // an earlier line holds the key
      at[s] = static_cast<uint32_t>(start + 1);
      tag[s] = Tag(h);
    });
  }
};

struct LookupFile {
  bool opened = false;
  std::string bytes;
  size_t lines = 0;
  std::unordered_map<int64_t, KeyIndex> index;  // per key column

  // The index of the key column used last, kept at hand.
  int64_t last_col = 0;
  const KeyIndex* last_index = nullptr;

  const KeyIndex& IndexFor(int64_t key_col) {
    if (last_index != nullptr && key_col == last_col) return *last_index;
    auto [it, added] = index.try_emplace(key_col);
    if (added) it->second.Build(bytes, lines, key_col);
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
    // Line starts are kept in 32 bits; the program reads no file that
    // large, so this holds for every file but one a test might hand over.
    if (bytes->size() >= std::numeric_limits<uint32_t>::max()) return f;
    f.opened = true;
    f.bytes = std::move(*bytes);
    ForEachLineStart(f.bytes, [&f](size_t) { ++f.lines; });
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
    const size_t s = index.Probe(f.bytes, key_col, key, KeyHash(key));
    if (index.at[s] == 0) {
      out += key;
      return;
    }
    out += ColumnAt(LineAt(f.bytes, index.at[s] - 1), result_col);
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
