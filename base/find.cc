#include "base/find.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace lorvex {

namespace {

inline char Up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// A byte of the text as the search reads it: as it is, or upper-cased.
template <bool kFolded>
inline char Read(char c) {
  return kFolded ? Up(c) : c;
}

// Whether text[0, k) reads as needle[0, k); short texts, the usual case of
// a marker, are compared without a call.
template <bool kFolded>
inline bool Same(const char* text, const char* needle, size_t k) {
  if (!kFolded && k > 16) return std::memcmp(text, needle, k) == 0;
  for (size_t j = 0; j < k; ++j) {
    if (Read<kFolded>(text[j]) != needle[j]) return false;
  }
  return true;
}

#if defined(__SSE2__)
// The bytes of a block that read as one needle byte: c itself, and when the
// search folds case and c is A-Z, its lower-case form too.
template <bool kFolded>
struct ByteMatch {
  explicit ByteMatch(char c)
      : exact(_mm_set1_epi8(c)),
        lower(_mm_set1_epi8(kFolded && c >= 'A' && c <= 'Z' ? char(c + 32)
                                                            : c)) {}
  __m128i In(__m128i x) const {
    const __m128i hit = _mm_cmpeq_epi8(x, exact);
    return kFolded ? _mm_or_si128(hit, _mm_cmpeq_epi8(x, lower)) : hit;
  }
  __m128i exact, lower;
};
#endif

// With SSE2, 16 candidate positions are tested at once: a position is a
// candidate when both the needle's first and its last byte match there, and
// only candidates are compared in full. The positions left over (and every
// position without SSE2) are tested one by one the same way.
template <bool kFolded>
const char* Find(const char* hay, size_t n, const char* needle, size_t m) {
  if (m == 0) return hay;
  if (m > n) return nullptr;
  if (!kFolded && m == 1) {
    return static_cast<const char*>(std::memchr(hay, needle[0], n));
  }
  const size_t last = n - m;  // the last position a match may start at
  const size_t inner = m > 2 ? m - 2 : 0;  // bytes between first and last
  const char first_c = needle[0];
  const char last_c = needle[m - 1];
  size_t i = 0;
#if defined(__SSE2__)
  if (last >= 15) {
    const ByteMatch<kFolded> first_b(first_c), last_b(last_c);
    // The candidates among the 16 positions from j, less the first skip.
    auto block = [&](size_t j, unsigned skip) -> const char* {
      const __m128i a =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + j));
      const __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + j + m - 1));
      unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(first_b.In(a), last_b.In(b))));
      mask &= ~((1u << skip) - 1);
      while (mask != 0) {
        const char* at = hay + j + static_cast<unsigned>(__builtin_ctz(mask));
        if (Same<kFolded>(at + 1, needle + 1, inner)) return at;
        mask &= mask - 1;
      }
      return nullptr;
    };
    for (; i + 15 <= last; i += 16) {
      if (const char* at = block(i, 0)) return at;
    }
    // The positions left over: one more block ending at the last position,
    // without the positions already tested.
    if (i <= last)
      return block(last - 15, static_cast<unsigned>(i - (last - 15)));
    return nullptr;
  }
#endif
  for (; i <= last; ++i) {
    if (Read<kFolded>(hay[i]) == first_c &&
        Read<kFolded>(hay[i + m - 1]) == last_c &&
        Same<kFolded>(hay + i + 1, needle + 1, inner)) {
      return hay + i;
    }
  }
  return nullptr;
}

// How common a byte is in log text, higher for rarer ones.
int Rarity(char c) {
  if (c == ' ') return 0;
  if (c >= 'a' && c <= 'z') {
    return std::strchr("etaoinsrhl", c) != nullptr ? 1 : 2;
  }
  if (c >= '0' && c <= '9') return 3;
  return 4;
}

}  // namespace

Pattern::Pattern(std::string_view needle, bool folded)
    : p_(needle.data()), m_(needle.size()), folded_(folded) {
  if (m_ >= 2) {
    // The rarest byte, and the rarest of the others; the first of equals.
    auto rarest = [&](size_t skip) {
      size_t best = skip == 0 ? 1 : 0;
      for (size_t k = 0; k < m_; ++k) {
        if (k != skip && Rarity(p_[k]) > Rarity(p_[best])) best = k;
      }
      return best;
    };
    a_ = rarest(m_);
    b_ = rarest(a_);
    if (b_ < a_) std::swap(a_, b_);
  }
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
  wide_ = __builtin_cpu_supports("avx2");
#endif
  const size_t w = m_ >= 8 ? 8 : m_ >= 4 ? 4 : 2;
  if (m_ >= 2) {
    std::memcpy(&head_, p_, w);
    std::memcpy(&tail_, p_ + m_ - w, w);
  }
#if defined(__SSE2__)
  auto other = [&](char c) {
    return folded && c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  };
  const char ca = m_ > 0 ? p_[a_] : 0;
  const char cb = m_ > 0 ? p_[b_] : 0;
  a_exact_ = _mm_set1_epi8(ca);
  a_other_ = _mm_set1_epi8(other(ca));
  b_exact_ = _mm_set1_epi8(cb);
  b_other_ = _mm_set1_epi8(other(cb));
#endif
}

// Below this many candidate starts the wide scan does not pay for itself.
constexpr size_t kWideFrom = 32;

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
template <bool kFolded>
[[gnu::target("avx2")]] const char* Pattern::ScanWide(const char* hay,
                                                      size_t n) const {
  const size_t last = n - m_;  // n >= m_ + kWideFrom
  const __m256i ae = _mm256_set1_epi8(p_[a_]);
  const __m256i be = _mm256_set1_epi8(p_[b_]);
  const __m256i ao = _mm256_set1_epi8(
      kFolded && p_[a_] >= 'A' && p_[a_] <= 'Z' ? char(p_[a_] + 32) : p_[a_]);
  const __m256i bo = _mm256_set1_epi8(
      kFolded && p_[b_] >= 'A' && p_[b_] <= 'Z' ? char(p_[b_] + 32) : p_[b_]);
  size_t i = 0;
  for (; i + 31 <= last; i += 32) {
    const __m256i x =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + a_));
    const __m256i y =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + b_));
    __m256i hit_a = _mm256_cmpeq_epi8(x, ae);
    __m256i hit_b = _mm256_cmpeq_epi8(y, be);
    if (kFolded) {
      hit_a = _mm256_or_si256(hit_a, _mm256_cmpeq_epi8(x, ao));
      hit_b = _mm256_or_si256(hit_b, _mm256_cmpeq_epi8(y, bo));
    }
    auto mask = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_and_si256(hit_a, hit_b)));
    while (mask != 0) {
      const char* at = hay + i + static_cast<unsigned>(__builtin_ctz(mask));
      if (Matches(at)) return at;
      mask &= mask - 1;
    }
  }
  // The last starts, fewer than 32: the narrow scan.
  return Scan<kFolded>(hay + i, n - i);
}
#endif

const char* Pattern::FindLong(const char* hay, size_t n) const {
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
  if (wide_ && m_ > 0 && n >= m_ + kWideFrom) {
    return folded_ ? ScanWide<true>(hay, n) : ScanWide<false>(hay, n);
  }
#endif
  return Find(hay, n);
}

const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m) {
  return Find<false>(hay, n, needle, m);
}

const char* FindBytesFolded(const char* hay, size_t n, const char* upper,
                            size_t m) {
  return Find<true>(hay, n, upper, m);
}

namespace {

#if defined(__SSE2__)
// Which of 16 bytes are a or b, as a bit mask.
struct EitherBytes {
  EitherBytes(char a, char b) : va(_mm_set1_epi8(a)), vb(_mm_set1_epi8(b)) {}
  unsigned Mask(const char* p) const {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb))));
  }
  __m128i va, vb;
};

// The same for 32 bytes, where the processor has AVX2.
bool HasWideBytes() {
  __builtin_cpu_init();  // this runs before main
  return __builtin_cpu_supports("avx2");
}
const bool kWideBytes = HasWideBytes();

[[gnu::target("avx2")]] inline unsigned WideMask(const char* p, __m256i va,
                                                 __m256i vb) {
  const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return static_cast<unsigned>(_mm256_movemask_epi8(
      _mm256_or_si256(_mm256_cmpeq_epi8(x, va), _mm256_cmpeq_epi8(x, vb))));
}

// FindEither and FindLastEither for n >= 32, 32 bytes a turn.
[[gnu::target("avx2")]] const char* FindEitherWide(const char* hay, size_t n,
                                                   char a, char b) {
  const __m256i va = _mm256_set1_epi8(a), vb = _mm256_set1_epi8(b);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const unsigned mask = WideMask(hay + i, va, vb);
    if (mask != 0) return hay + i + __builtin_ctz(mask);
  }
  if (i == n) return nullptr;
  // One more block ending at the last byte, less the bytes already tested.
  const unsigned mask = WideMask(hay + n - 32, va, vb) >> (i - (n - 32));
  return mask != 0 ? hay + i + __builtin_ctz(mask) : nullptr;
}

[[gnu::target("avx2")]] const char* FindLastEitherWide(const char* hay,
                                                       size_t n, char a,
                                                       char b) {
  const __m256i va = _mm256_set1_epi8(a), vb = _mm256_set1_epi8(b);
  size_t end = n;  // bytes [0, end) are still to be tested
  for (; end >= 32; end -= 32) {
    const unsigned mask = WideMask(hay + end - 32, va, vb);
    if (mask != 0) return hay + end - 32 + (31 - __builtin_clz(mask));
  }
  if (end == 0) return nullptr;
  // The first block, less the bytes already tested.
  const unsigned mask = WideMask(hay, va, vb) & ((1u << end) - 1);
  return mask != 0 ? hay + (31 - __builtin_clz(mask)) : nullptr;
}
#endif

}  // namespace

const char* FindEither(const char* hay, size_t n, char a, char b) {
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 32 && kWideBytes) return FindEitherWide(hay, n, a, b);
  if (n >= 16) {
    const EitherBytes either(a, b);
    auto block = [&](size_t j) { return either.Mask(hay + j); };
    // Two blocks a turn: one test for 32 bytes.
    for (; i + 32 <= n; i += 32) {
      const unsigned mask = block(i) | (block(i + 16) << 16);
      if (mask != 0) return hay + i + __builtin_ctz(mask);
    }
    if (i + 16 <= n) {
      if (const unsigned mask = block(i)) return hay + i + __builtin_ctz(mask);
      i += 16;
    }
    if (i == n) return nullptr;
    // The bytes left over: one more block ending at the last byte, less the
    // bytes already tested.
    const unsigned mask = block(n - 16) >> (i - (n - 16));
    return mask != 0 ? hay + i + __builtin_ctz(mask) : nullptr;
  }
#endif
  for (; i < n; ++i) {
    if (hay[i] == a || hay[i] == b) return hay + i;
  }
  return nullptr;
}

const char* FindLastEither(const char* hay, size_t n, char a, char b) {
#if defined(__SSE2__)
  if (n >= 32 && kWideBytes) return FindLastEitherWide(hay, n, a, b);
  if (n >= 16) {
    const EitherBytes either(a, b);
    auto block = [&](size_t j) { return either.Mask(hay + j); };
    size_t end = n;  // bytes [0, end) are still to be tested
    for (; end >= 32; end -= 32) {
      const unsigned mask = block(end - 32) | (block(end - 16) << 16);
      if (mask != 0) return hay + end - 32 + (31 - __builtin_clz(mask));
    }
    for (; end >= 16; end -= 16) {
      if (const unsigned mask = block(end - 16)) {
        return hay + end - 16 + (31 - __builtin_clz(mask));
      }
    }
    if (end == 0) return nullptr;
    // The bytes left over: the first block, less the bytes already tested.
    const unsigned mask = block(0) & ((1u << end) - 1);
    return mask != 0 ? hay + (31 - __builtin_clz(mask)) : nullptr;
  }
#endif
  while (n > 0) {
    --n;
    if (hay[n] == a || hay[n] == b) return hay + n;
  }
  return nullptr;
}

}  // namespace lorvex
