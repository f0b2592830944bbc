// The literal searches of base/find.h and the column helpers of
// base/text.h against plain loops, on heap buffers of exactly the bytes
// searched, so that AddressSanitizer reports any read past either end.
//
// Input: a flag byte, the needle length byte, the needle, the hay. The hay
// is also searched from each of its first 40 offsets (the end stays where
// it is), which moves the wide loops' blocks over the buffer's end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/find.h"
#include "base/text.h"
#include "fuzz/fuzz_common.h"

namespace lorvex::fuzz {
namespace {

// A copy of bytes in a heap block of exactly their size.
class Exact {
 public:
  explicit Exact(std::string_view s)
      : p_(new char[s.size() == 0 ? 1 : s.size()]), n_(s.size()) {
    if (n_ > 0) std::memcpy(p_.get(), s.data(), n_);
    // An empty text points at the end of a one-byte block: nothing may be
    // read from it.
    data_ = n_ == 0 ? p_.get() + 1 : p_.get();
  }
  const char* data() const { return data_; }
  size_t size() const { return n_; }
  std::string_view view() const { return {data_, n_}; }

 private:
  std::unique_ptr<char[]> p_;
  size_t n_;
  const char* data_;
};

const char* PlainFind(const char* hay, size_t n, std::string_view needle,
                      bool folded) {
  const size_t m = needle.size();
  if (m > n) return nullptr;
  for (size_t i = 0; i + m <= n; ++i) {
    bool same = true;
    for (size_t k = 0; k < m && same; ++k) {
      const char c = folded ? AsciiUpper(hay[i + k]) : hay[i + k];
      same = c == needle[k];
    }
    if (same) return hay + i;
  }
  return nullptr;
}

std::string Where(const char* hay, const char* p) {
  return p == nullptr ? "none" : std::to_string(p - hay);
}

void CheckAt(const char* hay, size_t n, const Exact& needle,
             const Exact& upper, char x, char y, char z) {
  const std::string_view nv = needle.view();
  const std::string_view uv = upper.view();
  const std::string what = "needle " + Show(nv) + " hay " +
                           Show(std::string_view(hay, n));

  const char* want = PlainFind(hay, n, nv, false);
  const char* got = FindBytes(hay, n, needle.data(), needle.size());
  FUZZ_CHECK(got == want, what + ": " + Where(hay, got) + ", plainly " +
                              Where(hay, want));
  const char* want_f = PlainFind(hay, n, uv, true);
  got = FindBytesFolded(hay, n, upper.data(), upper.size());
  FUZZ_CHECK(got == want_f, "folded " + what + ": " + Where(hay, got) +
                                ", plainly " + Where(hay, want_f));

  const Pattern exact(nv, false), folded(uv, true);
  FUZZ_CHECK(exact.Find(hay, n) == want, "Pattern " + what);
  FUZZ_CHECK(exact.FindLong(hay, n) == want, "Pattern long " + what);
  FUZZ_CHECK(folded.Find(hay, n) == want_f, "folded Pattern " + what);
  FUZZ_CHECK(folded.FindLong(hay, n) == want_f, "folded Pattern long " + what);

  const char* first = nullptr;
  const char* last = nullptr;
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    if (hay[i] == x || hay[i] == y) {
      if (first == nullptr) first = hay + i;
      last = hay + i;
    }
    any |= hay[i] == x || hay[i] == y || hay[i] == z || hay[i] == ',';
  }
  FUZZ_CHECK(FindEither(hay, n, x, y) == first, "FindEither " + what);
  FUZZ_CHECK(FindLastEither(hay, n, x, y) == last, "FindLastEither " + what);
  FUZZ_CHECK(HoldsAnyOf(hay, n, x, y, z, ',') == any, "HoldsAnyOf " + what);
}

// Search, Cut and SameShortText by their documented rules.
void CheckColumns(std::string_view text, std::string_view needle,
                  int64_t start, int64_t len) {
  const int64_t tl = static_cast<int64_t>(text.size());
  int64_t want = 0;
  if (tl > 0) {
    const int64_t from = start < 1 ? 1 : start;
    if (from <= tl) {
      if (needle.empty()) {
        want = from;
      } else {
        const size_t at = text.find(needle, static_cast<size_t>(from - 1));
        want = at == std::string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
      }
    }
  }
  const int64_t got = Search(text, start, needle);
  FUZZ_CHECK(got == want, "Search from " + std::to_string(start) + ": " +
                              std::to_string(got) + ", plainly " +
                              std::to_string(want));

  std::string cut;
  for (int64_t c = start; len > 0 && c < start + len; ++c) {
    if (c >= 1 && c <= tl) cut += text[static_cast<size_t>(c - 1)];
  }
  FUZZ_CHECK(Cut(text, start, len) == cut,
             "Cut " + std::to_string(start) + "," + std::to_string(len));

  const size_t m = std::min(needle.size(), text.size());
  const std::string_view head = text.substr(0, m);
  FUZZ_CHECK(SameShortText(head, needle) == (head == needle), "SameShortText");
  FUZZ_CHECK(SameShortText(needle, needle), "SameShortText");
  if (head == needle) {
    FUZZ_CHECK(ShortTextHash(head) == ShortTextHash(needle), "ShortTextHash");
  }
}

}  // namespace
}  // namespace lorvex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t m = std::min<size_t>(data[1] % 80, rest.size());
  const std::string needle_text(rest.substr(0, m));
  std::string upper_text = needle_text;
  for (char& c : upper_text) c = AsciiUpper(c);
  const Exact needle(needle_text), upper(upper_text);
  const Exact hay(rest.substr(m));

  // The bytes FindEither and HoldsAnyOf look for: the needle's, or bytes of
  // the hay, or none that occurs.
  const char x = m > 0 ? needle_text[0] : static_cast<char>(flags);
  const char y = m > 1 ? needle_text[m - 1] : static_cast<char>(flags ^ 0x55);
  const char z = static_cast<char>(flags >> 1);
  for (size_t off = 0; off <= hay.size() && off < 40; ++off) {
    CheckAt(hay.data() + off, hay.size() - off, needle, upper, x, y, z);
  }
  const int64_t start = static_cast<int64_t>(flags % 48) - 8;
  const int64_t len = static_cast<int64_t>(flags / 4) - 16;
  CheckColumns(hay.view(), needle.view(), start, len);
  return 0;
}
