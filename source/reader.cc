#include "source/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/find.h"

namespace lorvex {
namespace {

// One read() of the source. Larger reads gained nothing on the benchmark
// jobs; reads of 64 KiB made the sparse job 5% slower.
constexpr size_t kBufferSize = size_t{128} << 10;
constexpr size_t kMinFree = size_t{32} << 10;  // grow below this room
constexpr char kCtrlZ = 26;

const char* FindByte(const char* p, size_t n, char c) {
  return static_cast<const char*>(std::memchr(p, c, n));
}

}  // namespace

SourceReader::SourceReader(ByteSource& source, const Settings& settings,
                           Output* out, const ProgressHook* progress)
    : src_(source),
      settings_(settings),
      out_(out),
      progress_(progress),
      binary_(settings.ReadLineType != 0),
      may_wait_(source.MayWait()),
      buf_(kBufferSize),
      nul_(kNone),
      sub_(kNone) {}

bool SourceReader::ReadLine(std::string& line) {
  LineText text;
  const bool real = ReadLine(text);
  line.assign(text.Text());
  return real;
}


void SourceReader::SetStop() {
  stop_ = std::min({tail_, Index(nul_), Index(sub_)});
}

void SourceReader::ShowPosition(int64_t next_byte) const {
  if (progress_ != nullptr && *progress_) (*progress_)(next_byte);
}

// Reads more of the source behind the bytes held; false when nothing came.
// The whole pages before head_ are dropped to make room.
bool SourceReader::Fill() {
  if (src_end_) return false;
  for (BufferUser* user : users_) user->BeforeBufferMoves();
  if (head_ >= Buffer::kPage) {
    // The bytes held move back by whole pages, keeping their place within
    // a page.
    const size_t to = head_ % Buffer::kPage;
    std::memmove(buf_.data() + to, buf_.data() + head_, tail_ - head_);
    base_ += static_cast<int64_t>(head_ - to);
    tail_ -= head_ - to;
    head_ = to;
    SetStop();
  }
  if (buf_.size() - tail_ < kMinFree) {
    // A line longer than the buffer: grow by half, so a huge line costs
    // about its own size once more, not twice.
    buf_.Grow(std::max(buf_.size() + buf_.size() / 2, tail_ + kBufferSize),
              tail_);
  }
  if (may_wait_ && out_ != nullptr) {
    // Records of the lines read so far are shown before the read waits.
    if (!out_->Flush()) {
      src_end_ = true;
      return false;
    }
  }
  long n = src_.Read(buf_.data() + tail_, buf_.size() - tail_);
  if (n < 0) {
    failed_ = true;
    errno_ = errno;
    src_end_ = true;
    return false;
  }
  if (n == 0) {
    src_end_ = true;
    return false;
  }
  const size_t from = tail_;
  tail_ += static_cast<size_t>(n);
  if (!binary_) NoteSpecials(from);
  SetStop();
  if (!binary_) ShowPosition(Abs(tail_) + 1);
  return true;
}

// Text mode: finds the first NUL and Ctrl-Z among the bytes just read when
// none is known yet, so that lines without them are cut by memchr alone.
void SourceReader::NoteSpecials(size_t from) {
  const char* p = buf_.data() + from;
  const size_t n = tail_ - from;
  if (nul_ == kNone) {
    if (const char* q = FindByte(p, n, '\0')) nul_ = Abs(q - buf_.data());
  }
  if (sub_ == kNone) {
    if (const char* q = FindByte(p, n, kCtrlZ)) sub_ = Abs(q - buf_.data());
  }
}

// Text mode: steps over the NUL at head_ and looks for the next one.
void SourceReader::PassNul() {
  ++head_;
  const char* q = FindByte(buf_.data() + head_, tail_ - head_, '\0');
  nul_ = q != nullptr ? Abs(q - buf_.data()) : kNone;
  SetStop();
}

bool SourceReader::ReadText(std::string& line) {
  line.clear();
  // A LF directly after the CR that ended the last line belongs to it. Any
  // other byte left, a NUL included, starts a line (NULs drop out of it).
  if (skip_lf_) {
    skip_lf_ = false;
    if (head_ == tail_) Fill();
    if (head_ < tail_ && buf_[head_] == '\n') ++head_;
  }
  if ((head_ == tail_ && !Fill()) || Abs(head_) == sub_) {
    eos_ = true;  // no byte left, or Ctrl-Z: the source is exhausted
    return true;
  }
  for (;;) {
    const size_t stop = std::min({tail_, Index(nul_), Index(sub_)});
    const char* p = buf_.data() + head_;
    const size_t n = stop - head_;
    const char* end = FindEither(p, n, '\n', '\r');
    if (end != nullptr) {
      line.append(p, end - p);
      head_ += static_cast<size_t>(end - p) + 1;
      skip_lf_ = *end == '\r';
      return true;
    }
    line.append(p, n);
    head_ = stop;
    if (Abs(stop) == sub_) return true;  // Ctrl-Z ends the last line
    if (Abs(stop) == nul_) {
      PassNul();
      continue;
    }
    if (!Fill()) return true;  // the last line has no line end
  }
}

// Binary mode. The lines and the moment the source counts as exhausted are
// those of reading 512-byte chunks into a buffer and cutting at the first
// terminator: a chunk is taken when the buffer is empty at the start of a
// call, and another whenever the chunks taken hold no terminator, until a
// chunk comes back short. The bytes are read in large blocks; a terminator
// found among them is the one the chunks would reach.
bool SourceReader::ReadBinary(LineText& out) {
  // The line is borrowed when it lies whole in the buffer and no white
  // space is cut out of it; otherwise it is built in the line's own text.
  std::string* line = nullptr;
  auto own = [&]() -> std::string& {
    if (line == nullptr) {
      line = &out.MutableText();
      line->clear();
    }
    return *line;
  };
  const std::string_view white = settings_.WhiteSpace;
  const std::string_view term =
      settings_.LineTerminator.empty()
          ? std::string_view("\r\n")
          : std::string_view(settings_.LineTerminator);
  const size_t len = term.size();
  if (Abs(head_) >= ChunkEnd()) ++chunks_;  // the first chunk shows nothing
  size_t scan = head_;
  // With a one-byte terminator and a one-byte white text, one pass finds
  // the terminator and whether the white text comes before it: not at all,
  // or only right before it.
  bool quick = line == nullptr && len == 1 && white.size() == 1;
  size_t white_at = std::string_view::npos;  // in the line, when quick
  for (;;) {
    if (tail_ - scan >= len) {
      const char* hit = nullptr;
      if (quick) {
        quick = false;
        const char* const stop = buf_.data() + tail_;
        const char* q =
            FindEither(buf_.data() + scan, tail_ - scan, term[0], white[0]);
        if (q != nullptr && *q == term[0]) {
          hit = q;
        } else if (q != nullptr && q + 1 < stop && q[1] == term[0]) {
          hit = q + 1;
          white_at = static_cast<size_t>(q - (buf_.data() + head_));
        }
        if (hit != nullptr) quick = true;  // the white text is known
      }
      if (hit == nullptr) {
        hit = FindBytes(buf_.data() + scan, tail_ - scan, term.data(), len);
      }
      if (hit != nullptr) {
        const size_t at = static_cast<size_t>(hit - buf_.data());
        const int64_t end = Abs(at + len);
        while (ChunkEnd() < end) {
          ++chunks_;
          ShowPosition(std::min(ChunkEnd(), Abs(tail_)) + 1);
        }
        const std::string_view rest(buf_.data() + head_, at - head_);
        const int64_t start = Abs(head_);
        head_ = at + len;
        if (line == nullptr) {
          // Borrowed when no white space is cut, or only at the very end
          // (a CR before a LF terminator, say): the line is then the bytes
          // before it.
          const size_t w = quick           ? white_at
                           : white.empty() ? std::string_view::npos
                                           : rest.find(white);
          if (w == std::string_view::npos || w + white.size() == rest.size()) {
            out.Borrow(
                rest.substr(0, w == std::string_view::npos ? rest.size() : w));
            borrowed_start_ = start;
            return true;
          }
        }
        own().append(rest);
        RemoveWhiteSpace(*line, white);
        return true;
      }
      scan = tail_ - (len - 1);  // a terminator may start in the last bytes
    }
    own().append(buf_.data() + head_, scan - head_);
    head_ = scan;
    if (Abs(tail_) < ChunkEnd() && !src_end_) {
      Fill();        // the chunks taken are not all here yet
      scan = head_;  // Fill moves the bytes held towards the buffer's front
      continue;
    }
    if (src_end_ && Abs(tail_) < ChunkEnd()) break;  // the last chunk was short
    ++chunks_;
    ShowPosition(std::min(ChunkEnd(), Abs(tail_)) + 1);
  }
  own().append(buf_.data() + head_, tail_ - head_);
  head_ = tail_;
  RemoveWhiteSpace(*line, white);
  eos_ = true;
  return true;
}

int64_t SourceReader::SkipLinesWithout(std::string_view needle, bool folded,
                                       int64_t keep, bool skip_blank) {
  if (binary_ || eos_ || needle.empty()) return -1;
  if (needle.data() != checked_.data() || needle.size() != checked_.size() ||
      folded != pattern_folded_) {
    checked_ = needle;
    checked_ok_ = needle.find_first_of(std::string_view("\r\n\0\x1a", 4)) ==
                  std::string_view::npos;
    pattern_ = Pattern(needle, folded);
    pattern_folded_ = folded;
  }
  if (!checked_ok_) return -1;
  if (skip_lf_ && head_ < tail_ && buf_[head_] == '\n') {
    skip_lf_ = false;  // the LF of the CR that ended the last line
    ++head_;
  }
  const size_t limit = std::min({tail_, Index(nul_), Index(sub_)});
  if (limit <= head_) return -1;
  const char* const b = buf_.data();
  // The start of the line holding the first occurrence, or of the last,
  // unfinished line when there is none.
  const char* hit = pattern_.FindLong(b + head_, limit - head_);
  const int64_t found = hit != nullptr ? Abs(static_cast<size_t>(hit - b)) : -1;
  size_t from = hit != nullptr ? static_cast<size_t>(hit - b) : limit;
  auto line_start = [&](size_t at) {
    const char* e = FindLastEither(b + head_, at - head_, '\r', '\n');
    return e != nullptr ? static_cast<size_t>(e - b) + 1 : head_;
  };
  from = line_start(from);
  // Back over the lines to keep.
  for (int64_t k = 0; k < keep && from > head_;) {
    size_t e = from - 1;  // the line end before from
    if (b[e] == '\n' && e > head_ && b[e - 1] == '\r') --e;
    const size_t s = line_start(e);
    if (!(skip_blank && s == e)) ++k;
    from = s;
  }
  if (from <= head_) return found;
  skip_lf_ = b[from - 1] == '\r';
  head_ = from;
  return found;
}

int64_t SourceReader::SkipToLineWith(std::string_view needle, bool folded,
                                     bool skip_blank, LineText& line,
                                     bool& took) {
  took = false;
  ++reads_;
  const int64_t hit = SkipLinesWithout(needle, folded, 0, skip_blank);
  if (hit < 0) return hit;
  // head_ is the start of the line that holds the occurrence: no line end
  // lies before it there, nor inside the text, so the line ends at the
  // first one after the text, if the bytes held reach it.
  const size_t limit = std::min({tail_, Index(nul_), Index(sub_)});
  const size_t after = Index(hit) + needle.size();
  const char* const b = buf_.data();
  const char* end = FindEither(b + after, limit - after, '\n', '\r');
  if (end == nullptr) return hit;
  if (skip_lf_) {  // as the next read would do
    skip_lf_ = false;
    if (buf_[head_] == '\n') ++head_;
  }
  line.Borrow(
      std::string_view(b + head_, static_cast<size_t>(end - (b + head_))));
  borrowed_start_ = Abs(head_);
  head_ = static_cast<size_t>(end - b) + 1;
  skip_lf_ = *end == '\r';
  took = true;
  return hit;
}

int64_t SourceReader::PeekLineWith(const Pattern& pattern, int64_t search_from,
                                   std::string_view& text, int64_t& held_end,
                                   int64_t* hit_at) const {
  held_end = -1;
  if (binary_ || eos_ || pattern.Text().empty()) return -1;
  size_t first = head_;
  if (skip_lf_ && first < tail_ && buf_[first] == '\n') ++first;
  const size_t limit = std::min({tail_, Index(nul_), Index(sub_)});
  held_end = Abs(limit);
  size_t from = first;
  if (search_from > Abs(from)) from = std::min(Index(search_from), limit);
  if (limit <= from) return -1;
  const char* const b = buf_.data();
  const char* hit = pattern.FindLong(b + from, limit - from);
  if (hit == nullptr) return -1;
  const char* e = FindLastEither(
      b + first, static_cast<size_t>(hit - b) - first, '\r', '\n');
  const size_t start = e != nullptr ? static_cast<size_t>(e - b) + 1 : first;
  const size_t after = static_cast<size_t>(hit - b) + pattern.Text().size();
  const char* end = FindEither(b + after, limit - after, '\n', '\r');
  if (end == nullptr) return -1;  // the line is not whole yet
  text = std::string_view(b + start, static_cast<size_t>(end - (b + start)));
  if (hit_at != nullptr) *hit_at = Abs(static_cast<size_t>(hit - b));
  return Abs(start);
}


void SourceReader::SkipTo(int64_t line_start) {
  const size_t to = Index(line_start);
  if (to <= head_) return;
  skip_lf_ = buf_[to - 1] == '\r';
  head_ = to;
}

int64_t SourceReader::SearchFrom(int64_t from, const Pattern& pattern,
                                 bool& found) const {
  const size_t i = Index(from);
  const char* hit = pattern.FindLong(buf_.data() + i, tail_ - i);
  found = hit != nullptr;
  if (found) return Abs(static_cast<size_t>(hit - buf_.data()));
  const int64_t room = static_cast<int64_t>(pattern.Text().size()) - 1;
  return std::max(from, Abs(tail_) - room);
}

void RemoveWhiteSpace(std::string& line, std::string_view white) {
  if (white.empty()) return;
  size_t out = 0;   // bytes kept so far, at the front
  size_t copy = 0;  // first byte not yet kept
  size_t from = 0;  // where the next search starts
  while (from < line.size()) {
    const size_t w = line.find(white, from);
    if (w == std::string::npos) break;
    std::memmove(line.data() + out, line.data() + copy, w - copy);
    out += w - copy;
    copy = w + white.size();
    // The search resumes one byte after the cut: the byte the cut brings to
    // its place is not looked at.
    from = copy + 1;
  }
  std::memmove(line.data() + out, line.data() + copy, line.size() - copy);
  line.resize(out + line.size() - copy);
}

}  // namespace lorvex
