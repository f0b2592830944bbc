// The source line reader: text lines (CR LF, a lone CR or a lone LF ends a
// line; NUL bytes are dropped; Ctrl-Z ends the source) or binary lines cut at
// LineTerminator with WhiteSpace removed, read as if in 512-byte chunks.
// Used by the scan engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/find.h"
#include "base/text.h"
#include "model/settings.h"
#include "output/sink.h"
#include "source/byte_source.h"

namespace lorvex {

// Told before the reader moves or frees the bytes of its buffer, so that
// lines borrowing them can be made their own.
class BufferUser {
 public:
  virtual ~BufferUser() = default;
  virtual void BeforeBufferMoves() = 0;
  // A line that holds its own text (not borrowed) is about to be read
  // over: views of that text must be made copies first.
  virtual void BeforeOwnedLineGoes() {}
};

class SourceReader {
 public:
  // source, settings, out (may be null) and progress (may be null or empty)
  // must outlive the reader. The read mode is taken from settings now; the
  // terminator and the white-space text are read anew for every line. When
  // the source may wait, out is flushed before each read of it.
  SourceReader(ByteSource& source, const Settings& settings, Output* out,
               const ProgressHook* progress);

  // Reads the next line into line. True when it is a line of the source:
  // the read that finds the source exhausted still gives one (the empty line
  // in text mode, the rest after the last terminator in binary mode). Once
  // EndOfSource() is true, every call gives the empty text and false.
  bool ReadLine(std::string& line);
  // The same into a LineText, which borrows the line's bytes from the
  // buffer when they lie there as the line reads (no NUL, no white-space
  // cut): valid until the buffer moves, which user (when set) hears of
  // first.
  inline bool ReadLine(LineText& line);
  void AddBufferUser(BufferUser* user) { users_.push_back(user); }
  // Where the line the last ReadLine borrowed starts in the source
  // (0-based), or -1 when it was not borrowed.
  int64_t BorrowedStart() const { return borrowed_start_; }

  // Text mode, before a read: passes over whole lines read into the buffer
  // that cannot hold needle (a text without CR, LF, NUL or Ctrl-Z; with
  // folded, an upper-cased text sought in the upper-cased lines), keeping
  // the keep lines before the first line that may hold it (blank lines not
  // counted when skip_blank) to be read as usual. Reading on gives the lines
  // the reads would have given after the lines passed over.
  // Returns the source offset of the first occurrence found, or -1 when
  // none was found or the bytes were not searched.
  int64_t SkipLinesWithout(std::string_view needle, bool folded, int64_t keep,
                           bool skip_blank);

  // SkipLinesWithout with no line kept; when the line that holds the
  // occurrence lies whole among the bytes held, it is also read into line
  // (borrowed), as the next ReadLine would read it, and took is set.
  int64_t SkipToLineWith(std::string_view needle, bool folded, bool skip_blank,
                         LineText& line, bool& took);

  // Text mode, without moving: the first line not yet read whose text holds
  // pattern (a text without CR, LF, NUL or Ctrl-Z), when it lies whole among
  // the bytes held: its start (a source offset) and text. -1 when there is
  // none there; held_end then gives where the bytes searched end.
  // The search starts at from when that lies further on.
  // hit_at (when given) receives where the occurrence is.
  int64_t PeekLineWith(const Pattern& pattern, int64_t from,
                       std::string_view& text, int64_t& held_end,
                       int64_t* hit_at = nullptr) const;
  // Passes over the bytes before a line start that PeekLineWith gave (no
  // read since): the next ReadLine reads that line.
  void SkipTo(int64_t line_start);
  // The source offset just past the bytes held (text mode), or -1.
  int64_t HeldEnd() const {
    if (binary_ || eos_) return -1;
    return Abs(std::min({tail_, Index(nul_), Index(sub_)}));
  }
  // A count that changes whenever a line is read into a LineText (by
  // ReadLine or SkipToLineWith).
  const uint64_t& Reads() const { return reads_; }
  // The source lines ReadLine has given (the lines passed over by the
  // searches above not counted): the number of the line read last.
  int64_t LinesRead() const { return lines_; }
  // The source offset of the next byte to read as a line.
  int64_t Position() const { return Abs(head_); }

  // The source offset of the first occurrence of pattern at or after from
  // (an offset of a byte still held, as a borrowed line's start is) among
  // the bytes held, with found set; when there is none, found is false and
  // the offset is the first from which one may yet begin.
  int64_t SearchFrom(int64_t from, const Pattern& pattern, bool& found) const;

  bool EndOfSource() const { return eos_; }
  // A read of the source failed (the reader then acts as at its end).
  bool Failed() const { return failed_; }
  int Error() const { return errno_; }

 private:
  bool ReadText(std::string& line);
  inline bool BorrowText(LineText& line);
  void SetStop();
  bool ReadBinary(LineText& line);
  bool Fill();
  void NoteSpecials(size_t from);
  void PassNul();
  // No such offset (nul_, sub_ when the bytes hold none).
  static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  size_t Index(int64_t abs) const {
    return abs == kNone ? std::numeric_limits<size_t>::max()
                        : static_cast<size_t>(abs - base_);
  }
  int64_t Abs(size_t i) const { return base_ + static_cast<int64_t>(i); }
  int64_t ChunkEnd() const { return chunks_ * 512; }
  void ShowPosition(int64_t next_byte) const;

  ByteSource& src_;
  const Settings& settings_;
  Output* out_;
  const ProgressHook* progress_;
  const bool binary_;
  const bool may_wait_;
  std::vector<BufferUser*> users_;
  int64_t borrowed_start_ = -1;
  uint64_t reads_ = 0;  // see Reads
  int64_t lines_ = 0;   // see LinesRead

  // Bytes read and not yet handed out: [head_, tail_). Its new room is not
  // cleared, so only the bytes a read fills take memory. The buffer starts
  // on a page and base_ is a whole number of pages, so each byte sits at
  // its source offset's place within a page: the kernel copies a read into
  // a buffer that lines up with its cached pages several times faster than
  // into one a few bytes past them.
  class Buffer {
   public:
    static constexpr size_t kPage = 4096;
    explicit Buffer(size_t n) : p_(Allocate(n)), n_(n) {}
    char* data() { return Aligned(p_.get()); }
    const char* data() const { return Aligned(p_.get()); }
    size_t size() const { return n_; }
    char& operator[](size_t i) { return data()[i]; }
    char operator[](size_t i) const { return data()[i]; }
    // Grows to n bytes, keeping the first keep.
    void Grow(size_t n, size_t keep) {
      std::unique_ptr<char[]> q(Allocate(n));
      std::memcpy(Aligned(q.get()), data(), keep);
      p_ = std::move(q);
      n_ = n;
    }

   private:
    static char* Allocate(size_t n) { return new char[n + kPage - 1]; }
    static char* Aligned(char* p) {
      const uintptr_t a = reinterpret_cast<uintptr_t>(p);
      return p + ((kPage - a % kPage) % kPage);
    }
    static const char* Aligned(const char* p) {
      return Aligned(const_cast<char*>(p));
    }
    std::unique_ptr<char[]> p_;
    size_t n_;
  };
  Buffer buf_;
  size_t head_ = 0;
  size_t tail_ = 0;
  int64_t base_ = 0;  // source offset of buf_[0], whole pages
  // The first byte a borrowed text line may not reach: tail_, or the
  // first NUL or Ctrl-Z held. Set whenever one of them moves.
  size_t stop_ = 0;
  bool src_end_ = false;  // the source gave no more bytes (or failed)
  bool eos_ = false;      // EndOfSource
  bool failed_ = false;
  int errno_ = 0;

  // Text mode: a CR ended the last line (a LF right after it belongs to it),
  // and the source offsets of the first NUL and Ctrl-Z at or after head_
  // among the bytes read (kNone when there is none).
  bool skip_lf_ = false;
  int64_t nul_;
  int64_t sub_;

  // The last needle SkipLinesWithout was given, and whether it may be
  // searched for in the raw bytes.
  std::string_view checked_;
  bool checked_ok_ = false;
  Pattern pattern_;  // checked_ ready for searching
  bool pattern_folded_ = false;

  // Binary mode: how many 512-byte chunks the reading has taken so far.
  int64_t chunks_ = 0;
};

// Cuts every occurrence of white out of line, resuming one byte after each
// cut, so that of two adjacent occurrences only the first goes.
void RemoveWhiteSpace(std::string& line, std::string_view white);

// The reads of a text line that lies whole in the buffer are inline: the
// line window reads every line near a hit this way.
inline bool SourceReader::ReadLine(LineText& line) {
  ++reads_;
  borrowed_start_ = -1;
  if (eos_) {
    line.Clear();
    return false;
  }
  if (binary_) {
    const bool real = ReadBinary(line);
    lines_ += real ? 1 : 0;
    return real;
  }
  if (BorrowText(line)) {
    ++lines_;
    return true;
  }
  const bool real = ReadText(line.MutableText());
  lines_ += real ? 1 : 0;
  return real;
}

// Text mode: the next line, borrowed, when the bytes held end it before any
// NUL or Ctrl-Z; false, with nothing read but the LF of a CR that ended the
// last line, when ReadText must cut it.
inline bool SourceReader::BorrowText(LineText& line) {
  if (skip_lf_) {
    if (head_ == tail_) return false;
    skip_lf_ = false;
    if (buf_[head_] == '\n') ++head_;
  }
  // At stop_ lies the buffer's end, a NUL (which ReadText drops) or the
  // Ctrl-Z that ends the source.
  if (head_ >= stop_) return false;
  const char* p = buf_.data() + head_;
  const char* end = FindEither(p, stop_ - head_, '\n', '\r');
  if (end == nullptr) return false;
  line.Borrow(std::string_view(p, static_cast<size_t>(end - p)));
  borrowed_start_ = Abs(head_);
  head_ += static_cast<size_t>(end - p) + 1;
  skip_lf_ = *end == '\r';
  return true;
}

}  // namespace lorvex
