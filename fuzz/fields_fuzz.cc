// The field formatter: GetFieldStr over the entry ranges of a compiled
// routine with given captures (groups, IGNR, DATE, LKUP, SLCT, VALU), and
// LookupFiles against a plain reading of the lookup file.
//
// Input: routine text RS lookup file RS range bytes RS capture RS capture
// ... (RS is byte 0x1E; an empty lookup part is a file that cannot be
// opened). Checked: every walk over a range ends, each field moves the
// index on and names an entry of the routine or none; the captures read
// as views give the same fields as the captures themselves; a lookup file
// is read once; every lookup gives what a top-to-bottom reading of the
// file gives.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "config/config.h"
#include "files/files.h"
#include "format/format.h"
#include "fuzz/fuzz_common.h"

namespace lorvex::fuzz {
namespace {

// A small bound on built texts, so that groups of huge fields stay cheap.
constexpr size_t kMaxText = size_t{1} << 16;

struct Walk {
  std::vector<std::string> values;
  std::vector<int64_t> ats;
  int64_t too_long = -1;
};

Walk WalkRange(const Program& prog, const std::vector<std::string>& last_str,
               const std::vector<std::string_view>* views,
               LookupFiles& lookups, int64_t first, int64_t last) {
  FieldContext ctx{prog, last_str, lookups};
  ctx.max_text = kMaxText;
  ctx.views = views;
  Walk w;
  int64_t index = first;
  const std::string range = std::to_string(first) + ".." + std::to_string(last);
  while (index <= last) {
    const int64_t before = index;
    int64_t at = -2;
    std::string v = GetFieldStr(ctx, index, last, &at);
    FUZZ_CHECK(index > before, range + " stuck at " + std::to_string(before));
    FUZZ_CHECK(at >= -1 && at < prog.RecCount(), std::to_string(at));
    FUZZ_CHECK(v.size() <= kMaxText, std::to_string(v.size()));
    w.values.push_back(std::move(v));
    w.ats.push_back(at);
    if (ctx.too_long_entry >= 0) {
      w.too_long = ctx.too_long_entry;
      FUZZ_CHECK(index > last, range);
      break;
    }
    if (at < 0) FUZZ_CHECK(index > last, range);
  }
  return w;
}

std::vector<std::string> Columns(std::string_view line) {
  std::vector<std::string> cols;
  do {
    const size_t before = line.size();
    cols.push_back(NextToken(line));
    if (line.size() >= before) break;
  } while (!line.empty());
  return cols;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// The lookup file's lines cut into columns, as documented: lines end at
// CR LF, a lone CR or a lone LF; columns are the tokens NextToken cuts.
std::vector<std::vector<std::string>> FileLines(std::string_view rest) {
  std::vector<std::vector<std::string>> lines;
  while (!rest.empty()) {
    const size_t end = rest.find_first_of("\r\n");
    lines.push_back(Columns(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    const bool crlf =
        rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n';
    rest.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

// The documented lookup, line by line from the top.
std::string PlainLookup(const std::optional<std::vector<std::vector<std::string>>>& file,
                        int64_t result_col, int64_t key_col,
                        std::string_view key) {
  const std::string upper = Upper(key);
  if (!file || key_col < 1) return upper;
  for (const std::vector<std::string>& cols : *file) {
    auto col = [&](int64_t k) -> std::string {
      if (k < 1 || k > static_cast<int64_t>(cols.size())) return {};
      return cols[static_cast<size_t>(k - 1)];
    };
    if (Upper(col(key_col)) == upper) return col(result_col);
  }
  return upper;
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  if (size > 8192) return 0;
  std::vector<std::string> parts = SplitParts(data, size, 40);
  LineSource src(parts[0]);
  const Program prog = CompileRoutine(src);
  std::optional<std::string> file;
  if (!parts[1].empty()) {
    CleanTextFile(parts[1]);
    file = parts[1];
  }
  const std::string& ranges = parts[2];

  const int64_t n = prog.RecCount();
  std::vector<std::string> last_str(static_cast<size_t>(n) + 1);
  for (size_t k = 3; k < parts.size() && k - 3 < last_str.size(); ++k) {
    last_str[k - 3] = parts[k];
  }
  // The captures kept elsewhere, as views.
  const std::vector<std::string> copies = last_str;
  std::vector<std::string_view> views(copies.begin(), copies.end());

  std::map<std::string, int> reads;
  int warnings = 0;
  auto reader = [&](const std::string& name) {
    ++reads[name];
    return file;
  };
  auto warn = [&](const std::string& w) {
    ++warnings;
    FUZZ_CHECK(w.starts_with("WARNING! Couldn't Open Lookup File '"), Show(w));
  };
  LookupFiles a(reader, warn), b(reader, warn);

  std::vector<std::pair<int64_t, int64_t>> spans = {{0, n - 1}};
  for (size_t k = 0; k + 1 < ranges.size() && spans.size() < 8; k += 2) {
    auto at = [&](size_t j) {
      return static_cast<int64_t>(static_cast<signed char>(ranges[j])) % (n + 3);
    };
    spans.push_back({at(k), at(k + 1)});
  }
  for (const auto& [first, last] : spans) {
    const Walk x = WalkRange(prog, last_str, nullptr, a, first, last);
    const Walk y = WalkRange(prog, last_str, &views, b, first, last);
    FUZZ_CHECK(x.values == y.values && x.ats == y.ats && x.too_long == y.too_long,
               std::to_string(first) + ".." + std::to_string(last));
  }
  for (const auto& [name, count] : reads) {
    FUZZ_CHECK(count <= 2, Show(name) + " read " + std::to_string(count) +
                               " times by two lookup sets");
  }
  // One warning per lookup set and file that cannot be opened.
  int loads = 0;
  for (const auto& [name, count] : reads) loads += count;
  FUZZ_CHECK(warnings == (file ? 0 : loads), std::to_string(warnings));

  // Lookups of the captures and of the file's own columns.
  std::optional<std::vector<std::vector<std::string>>> plain;
  if (file) plain = FileLines(*file);
  std::vector<std::string> keys(last_str.begin(), last_str.end());
  if (plain) {
    for (size_t k = 0; k < plain->size() && k < 8; ++k) {
      for (const std::string& c : (*plain)[k]) keys.push_back(c);
    }
  }
  if (keys.size() > 24) keys.resize(24);
  int c_reads = 0;
  LookupFiles c(
      [&](const std::string&) {
        ++c_reads;
        return file;
      },
      [](const std::string&) {});
  for (const std::string& key : keys) {
    for (int64_t key_col = 0; key_col <= 3; ++key_col) {
      for (int64_t result_col = 0; result_col <= 3; ++result_col) {
        const std::string want = PlainLookup(plain, result_col, key_col, key);
        const std::string got = c.Lookup("t.csv", result_col, key_col, Upper(key));
        FUZZ_CHECK(got == want, "key " + Show(key) + " columns " +
                                    std::to_string(key_col) + "->" +
                                    std::to_string(result_col) + ": " +
                                    Show(got) + ", plainly " + Show(want));
        std::string appended = "x";
        c.AppendLookup(appended, "t.csv", result_col, key_col, key);
        FUZZ_CHECK(appended == "x" + want, Show(appended));
      }
    }
  }
  FUZZ_CHECK(c_reads <= 1, std::to_string(c_reads));
  return 0;
}
