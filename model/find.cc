#include "model/find.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvex {

namespace {

// Whether a[0, k) and b[0, k) hold the same bytes; short texts, the usual
// case of a marker, are compared without a call.
inline bool Same(const char* a, const char* b, size_t k) {
  if (k > 16) return std::memcmp(a, b, k) == 0;
  for (size_t j = 0; j < k; ++j) {
    if (a[j] != b[j]) return false;
  }
  return true;
}

}  // namespace

// With SSE2, 16 candidate positions are tested at once: a position is a
// candidate when both the needle's first and its last byte match there, and
// only candidates are compared in full. The positions left over (and every
// position without SSE2) are tested one by one the same way.
const char* FindBytes(const char* hay, size_t n, const char* needle, size_t m) {
  if (m == 0) return hay;
  if (m > n) return nullptr;
  if (m == 1) return static_cast<const char*>(std::memchr(hay, needle[0], n));
  const size_t last = n - m;  // the last position a match may start at
  const char first_c = needle[0];
  const char last_c = needle[m - 1];
  size_t i = 0;
#if defined(__SSE2__)
  if (last >= 15) {
    const __m128i first_b = _mm_set1_epi8(first_c);
    const __m128i last_b = _mm_set1_epi8(last_c);
    for (; i + 15 <= last; i += 16) {
      const __m128i a =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
      const __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
          _mm_cmpeq_epi8(a, first_b), _mm_cmpeq_epi8(b, last_b))));
      while (mask != 0) {
        const char* at = hay + i + static_cast<unsigned>(__builtin_ctz(mask));
        if (Same(at + 1, needle + 1, m - 2)) return at;
        mask &= mask - 1;
      }
    }
    if (i <= last) {
      // The positions left over: one more block ending at the last
      // position, without the positions already tested.
      const size_t j = last - 15;
      const __m128i a =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + j));
      const __m128i b =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + j + m - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
          _mm_cmpeq_epi8(a, first_b), _mm_cmpeq_epi8(b, last_b))));
      mask &= ~((1u << (i - j)) - 1);
      while (mask != 0) {
        const char* at = hay + j + static_cast<unsigned>(__builtin_ctz(mask));
        if (Same(at + 1, needle + 1, m - 2)) return at;
        mask &= mask - 1;
      }
      return nullptr;
    }
  }
#endif
  for (; i <= last; ++i) {
    if (hay[i] == first_c && hay[i + m - 1] == last_c &&
        Same(hay + i + 1, needle + 1, m - 2)) {
      return hay + i;
    }
  }
  return nullptr;
}

namespace {

inline char Up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

inline bool SameFolded(const char* a, const char* upper, size_t k) {
  for (size_t j = 0; j < k; ++j) {
    if (Up(a[j]) != upper[j]) return false;
  }
  return true;
}

#if defined(__SSE2__)
// The bytes of x that read as c once upper-cased.
inline __m128i MatchFolded(__m128i x, char c) {
  __m128i hit = _mm_cmpeq_epi8(x, _mm_set1_epi8(c));
  if (IsUpperLetter(c)) {
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, _mm_set1_epi8(char(c + 32))));
  }
  return hit;
}
#endif

}  // namespace

const char* FindBytesFolded(const char* hay, size_t n, const char* upper,
                            size_t m) {
  if (m == 0) return hay;
  if (m > n) return nullptr;
  const size_t last = n - m;
  const char first_c = upper[0];
  const char last_c = upper[m - 1];
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 15 <= last; i += 16) {
    const __m128i a =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
    const __m128i b =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(MatchFolded(a, first_c), MatchFolded(b, last_c))));
    while (mask != 0) {
      const char* at = hay + i + static_cast<unsigned>(__builtin_ctz(mask));
      if (m < 3 || SameFolded(at + 1, upper + 1, m - 2)) return at;
      mask &= mask - 1;
    }
  }
#endif
  for (; i <= last; ++i) {
    if (Up(hay[i]) == first_c && Up(hay[i + m - 1]) == last_c &&
        (m < 3 || SameFolded(hay + i + 1, upper + 1, m - 2))) {
      return hay + i;
    }
  }
  return nullptr;
}

const char* FindEither(const char* hay, size_t n, char a, char b) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  for (; i + 16 <= n; i += 16) {
    const __m128i x =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb))));
    if (mask != 0) return hay + i + __builtin_ctz(mask);
  }
#endif
  for (; i < n; ++i) {
    if (hay[i] == a || hay[i] == b) return hay + i;
  }
  return nullptr;
}

const char* FindLastEither(const char* hay, size_t n, char a, char b) {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  while (n >= 16) {
    const __m128i x =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + n - 16));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb))));
    if (mask != 0) return hay + n - 16 + (31 - __builtin_clz(mask));
    n -= 16;
  }
#endif
  while (n > 0) {
    --n;
    if (hay[n] == a || hay[n] == b) return hay + n;
  }
  return nullptr;
}

bool HoldsAnyOf(const char* p, size_t n, char a, char b, char c, char d) {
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
