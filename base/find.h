// Fast literal byte search, the inner loop of every text search of a scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvex {

// The first occurrence of needle[0, m) in hay[0, n), or nullptr. An empty
// needle is found at hay.
const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m);

// The same with hay read upper-cased (a-z as A-Z): upper is a needle in
// which no byte is a-z.
const char* FindBytesFolded(const char* hay, size_t n, const char* upper,
                            size_t m);

// A needle prepared once for many searches: the two bytes whose matches
// pick the candidates are its rarest ones in log text (not blanks, rather
// capitals and punctuation than small letters), and the byte tests are made
// ready. The needle's bytes must outlive the pattern.
class Pattern {
 public:
  Pattern() = default;
  // folded: hay is read upper-cased (a-z as A-Z); needle then holds no a-z.
  Pattern(std::string_view needle, bool folded);
  // The first occurrence in hay[0, n), or nullptr; as FindBytes (or
  // FindBytesFolded) would give it.
  const char* Find(const char* hay, size_t n) const;
  // The same answer, for a hay that may be long (a read buffer rather than
  // a line): 32 bytes a turn where the processor has AVX2.
  const char* FindLong(const char* hay, size_t n) const;
  std::string_view Text() const { return {p_, m_}; }

 private:
  const char* p_ = nullptr;
  size_t m_ = 0;
  size_t a_ = 0;  // the anchors: offsets into the needle
  size_t b_ = 0;
  bool folded_ = false;
  // The needle's first and last bytes as words of the width its length
  // allows (8, 4 or 2 bytes, overlapping), for whole-needle tests.
  uint64_t head_ = 0;
  uint64_t tail_ = 0;
  bool Matches(const char* at) const;
  template <bool kFolded>
  [[gnu::always_inline]] const char* Scan(const char* hay, size_t n) const;
  template <bool kFolded>
  const char* ScanWide(const char* hay, size_t n) const;
  bool wide_ = false;  // the processor has AVX2
#if defined(__SSE2__)
  __m128i a_exact_, a_other_;  // the bytes that read as needle[a_]
  __m128i b_exact_, b_other_;
#endif
};

// Whether the needle lies at at, where its anchor bytes are known to match.
[[gnu::always_inline]] inline bool Pattern::Matches(const char* at) const {
  const size_t m = m_;
  if (m == 1) return true;  // the anchor byte is the whole needle
  if (folded_) {
    for (size_t k = 0; k < m; ++k) {
      const char x = at[k];
      if (((x >= 'a' && x <= 'z') ? char(x - 32) : x) != p_[k]) return false;
    }
    return true;
  }
  if (m > 16) return std::memcmp(at, p_, m) == 0;
  if (m >= 8) {
    uint64_t x, y;
    std::memcpy(&x, at, 8);
    std::memcpy(&y, at + m - 8, 8);
    return x == head_ && y == tail_;
  }
  if (m >= 4) {
    uint32_t x, y;
    std::memcpy(&x, at, 4);
    std::memcpy(&y, at + m - 4, 4);
    return x == static_cast<uint32_t>(head_) &&
           y == static_cast<uint32_t>(tail_);
  }
  uint16_t x, y;
  std::memcpy(&x, at, 2);
  std::memcpy(&y, at + m - 2, 2);
  return x == static_cast<uint16_t>(head_) && y == static_cast<uint16_t>(tail_);
}

[[gnu::always_inline]] inline const char* Pattern::Find(const char* hay,
                                                        size_t n) const {
  return folded_ ? Scan<true>(hay, n) : Scan<false>(hay, n);
}

template <bool kFolded>
[[gnu::always_inline]] inline const char* Pattern::Scan(const char* hay,
                                                        size_t n) const {
  const size_t m = m_;
  if (m == 0) return hay;
  if (m > n) return nullptr;
  const size_t last = n - m;  // the last position a match may start at
  size_t i = 0;
#if defined(__SSE2__)
  if (m == 1 && last >= 15) {
    // One byte: one test per block, no whole-needle check.
    const __m128i ae = a_exact_, ao = a_other_;
    auto block = [&](size_t j) __attribute__((always_inline)) -> unsigned {
      const __m128i x =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + j));
      __m128i hit = _mm_cmpeq_epi8(x, ae);
      if (kFolded) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, ao));
      return static_cast<unsigned>(_mm_movemask_epi8(hit));
    };
    for (; i + 15 <= last; i += 16) {
      if (const unsigned mask = block(i)) return hay + i + __builtin_ctz(mask);
    }
    if (i <= last) {
      const unsigned mask = block(last - 15) >> (i - (last - 15));
      if (mask != 0) return hay + i + __builtin_ctz(mask);
    }
    return nullptr;
  }
  if (last >= 15) {
    const __m128i ae = a_exact_, be = b_exact_;
    const __m128i ao = a_other_, bo = b_other_;
    const char* const pa = hay + a_;
    const char* const pb = hay + b_;
    auto block = [&](size_t j, unsigned skip)
        __attribute__((always_inline)) -> const char* {
      const __m128i x =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + j));
      const __m128i y =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + j));
      __m128i hit_a = _mm_cmpeq_epi8(x, ae);
      __m128i hit_b = _mm_cmpeq_epi8(y, be);
      if (kFolded) {
        hit_a = _mm_or_si128(hit_a, _mm_cmpeq_epi8(x, ao));
        hit_b = _mm_or_si128(hit_b, _mm_cmpeq_epi8(y, bo));
      }
      unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hit_a, hit_b)));
      mask &= ~((1u << skip) - 1);
      while (mask != 0) {
        const char* at = hay + j + static_cast<unsigned>(__builtin_ctz(mask));
        if (Matches(at)) return at;
        mask &= mask - 1;
      }
      return nullptr;
    };
    for (; i + 15 <= last; i += 16) {
      if (const char* at = block(i, 0)) return at;
    }
    if (i <= last) {
      return block(last - 15, static_cast<unsigned>(i - (last - 15)));
    }
    return nullptr;
  }
#endif
  auto read = [](char c) {
    return kFolded && c >= 'a' && c <= 'z' ? char(c - 32) : c;
  };
  for (; i <= last; ++i) {
    if (read(hay[i + a_]) == p_[a_] && read(hay[i + b_]) == p_[b_] &&
        Matches(hay + i)) {
      return hay + i;
    }
  }
  return nullptr;
}

// The first byte of hay[0, n) that is a or b, or nullptr.
const char* FindEither(const char* hay, size_t n, char a, char b);

// The last byte of hay[0, n) that is a or b, or nullptr.
const char* FindLastEither(const char* hay, size_t n, char a, char b);

// Whether any byte of p[0, n) is one of a, b, c, d. Inline: it checks every
// CSV field, most of them a few bytes long.
inline bool HoldsAnyOf(const char* p, size_t n, char a, char b, char c,
                       char d) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c), vd = _mm_set1_epi8(d);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
        _mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)));
    if (_mm_movemask_epi8(hit) != 0) return true;
  }
#endif
  // Eight bytes at a time: a byte of x ^ (c * 0x01..01) is zero where x
  // holds c, and the classic zero-byte test finds one.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const uint64_t ba = kOnes * static_cast<unsigned char>(a);
  const uint64_t bb = kOnes * static_cast<unsigned char>(b);
  const uint64_t bc = kOnes * static_cast<unsigned char>(c);
  const uint64_t bd = kOnes * static_cast<unsigned char>(d);
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (zero_byte(x ^ ba) | zero_byte(x ^ bb) | zero_byte(x ^ bc) |
        zero_byte(x ^ bd)) {
      return true;
    }
  }
  bool any = false;
  for (; i < n; ++i) {
    const char x = p[i];
    any |= (x == a) | (x == b) | (x == c) | (x == d);
  }
  return any;
}

}  // namespace lorvex
