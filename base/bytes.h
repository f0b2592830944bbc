// A byte buffer for output text: appends of a few bytes cost a couple of
// moves, and its room is never cleared. The output writer keeps its pending
// bytes in one, and CSV records are encoded straight into it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace lorvex {

// A growing byte buffer whose appends of a few bytes are a couple of moves.
class RecordBuf {
 public:
  void clear() { n_ = 0; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const char* data() const { return p_.get(); }
  // Drops the bytes from n on (n <= size()).
  void Truncate(size_t n) { n_ = n; }
  void reserve(size_t n) { Room(n); }
  std::string_view View() const { return {p_.get(), n_}; }
  [[gnu::always_inline]] void operator+=(char c) {
    Room(1);
    p_[n_++] = c;
  }
  [[gnu::always_inline]] void append(std::string_view s) {
    Room(s.size() + 16);
    n_ = static_cast<size_t>(Copy(p_.get() + n_, s) - p_.get());
  }
  // Room for k more bytes, which the caller writes from the pointer given
  // on and ends with CommitTo. Writes through a pointer of its own spare
  // the reloads of this buffer's fields that every byte store would force.
  [[gnu::always_inline]] char* Extend(size_t k) {
    Room(k);
    return p_.get() + n_;
  }
  void CommitTo(const char* end) { n_ = static_cast<size_t>(end - p_.get()); }
  // Copies s to d, which has room for it; the end of the copy.
  [[gnu::always_inline]] static char* Copy(char* d, std::string_view s) {
    const size_t k = s.size();
    if (k <= 32) {
      // Two moves that may overlap cover every length from 4 to 32.
      if (k > 16) {
        Move16(d, s.data());
        Move16(d + k - 16, s.data() + k - 16);
      } else if (k >= 8) {
        Move8(d, s.data());
        Move8(d + k - 8, s.data() + k - 8);
      } else if (k >= 4) {
        Move4(d, s.data());
        Move4(d + k - 4, s.data() + k - 4);
      } else if (k > 0) {
        // Three moves that may overlap cover 1 to 3 bytes.
        d[0] = s[0];
        d[k / 2] = s[k / 2];
        d[k - 1] = s[k - 1];
      }
    } else {
      std::memcpy(d, s.data(), k);
    }
    return d + k;
  }

 private:
  static void Move16(char* d, const char* s) {
    uint64_t v, w;
    std::memcpy(&v, s, 8);
    std::memcpy(&w, s + 8, 8);
    std::memcpy(d, &v, 8);
    std::memcpy(d + 8, &w, 8);
  }
  static void Move8(char* d, const char* s) {
    uint64_t v;
    std::memcpy(&v, s, 8);
    std::memcpy(d, &v, 8);
  }
  static void Move4(char* d, const char* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
  }
  void Room(size_t k) {
    if (cap_ - n_ < k) Grow(k);
  }
  [[gnu::noinline]] void Grow(size_t k) {
    const size_t cap = std::max(cap_ * 2, n_ + k + 256);
    std::unique_ptr<char[]> q(new char[cap]);
    if (n_ > 0) std::memcpy(q.get(), p_.get(), n_);
    p_ = std::move(q);
    cap_ = cap;
  }
  std::unique_ptr<char[]> p_;
  size_t n_ = 0;
  size_t cap_ = 0;
};

}  // namespace lorvex
