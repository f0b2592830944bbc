// The scan in parts. Each part is scanned by the one scan (RunScan with a
// ScanPart) over a source that holds, besides the part, the lines the
// window shows behind its first line and lines after its last one for the
// window to read ahead (and to see that a pass belongs to the next part).
// The writer (the calling thread) takes the parts in order: a part whose
// routine may read columns an earlier line left was scanned from column 0,
// so the writer scans its first passes again from the columns the part
// before it left, until both scans hold the same columns after a pass; from
// there on they give the same bytes. A part that holds a Ctrl-Z ends the
// source: the writer scans it again as the last part.
#include "engine/parallel.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/scan.h"
#include "engine/split.h"
#include "format/format.h"
#include "source/reader.h"

namespace lorvex {
namespace {

constexpr size_t kBlock = size_t{64} << 10;
// Passes after which a part's columns are compared with the scan again.
constexpr int64_t kWatchPasses = 256;

long ReadFull(PartFile& f, int64_t at, char* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    const long n =
        f.ReadAt(at + static_cast<int64_t>(got), buf + got, len - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

// A byte of a line's text: neither a line end nor a NUL (which the reader
// drops).
bool Content(char c) { return c != '\n' && c != '\r' && c != '\0'; }

// Where a run of whole lines before cut starts that holds at least lines
// lines the window counts (a stretch between two LFs with a byte of text
// holds at least one): just past a LF, or 0.
int64_t ContextStart(PartFile& f, int64_t cut, int64_t lines) {
  if (lines <= 0 || cut <= 0) return cut;
  std::vector<char> buf(kBlock);
  int64_t count = 0;
  bool content = false;
  int64_t hi = cut - 1;  // the byte at cut - 1 ends the last line
  while (hi > 0) {
    const int64_t lo = std::max<int64_t>(0, hi - static_cast<int64_t>(kBlock));
    const long got = ReadFull(f, lo, buf.data(), static_cast<size_t>(hi - lo));
    if (got != hi - lo) return 0;  // the scan from the start reads it all
    for (int64_t p = hi - 1; p >= lo; --p) {
      const char c = buf[static_cast<size_t>(p - lo)];
      if (c == '\n') {
        if (content && ++count >= lines) return p + 1;
        content = false;
      } else if (Content(c)) {
        content = true;
      }
    }
    hi = lo;
  }
  return 0;
}

// Where a run of whole lines after end stops that holds at least lines
// lines the window reads (blank ones not counted when skip_blank); the
// file's size when the file ends first.
int64_t MarginEnd(PartFile& f, int64_t end, int64_t lines, bool skip_blank) {
  const int64_t size = f.Size();
  std::vector<char> buf(kBlock);
  int64_t count = 0;
  bool content = false;
  for (int64_t at = end; at < size;) {
    const long got = ReadFull(f, at, buf.data(), kBlock);
    if (got <= 0) return size;
    for (long i = 0; i < got; ++i) {
      const char c = buf[static_cast<size_t>(i)];
      if (c == '\n') {
        if ((content || !skip_blank) && ++count >= lines) return at + i + 1;
        content = false;
      } else if (Content(c)) {
        content = true;
      }
    }
    at += got;
  }
  return size;
}

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string data) : data_(std::move(data)) {}
  long Read(char* buf, size_t len) override {
    const size_t n = std::min(len, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// The lines the window reads out of bytes that end with a line end.
int64_t CountLines(std::string bytes, const Settings& settings) {
  MemorySource src(std::move(bytes));
  SourceReader reader(src, settings, nullptr, nullptr);
  std::string line;
  int64_t n = 0;
  for (;;) {
    const bool real = reader.ReadLine(line);
    if (!real || reader.EndOfSource()) return n;
    if (line.empty() && settings.IgnoreBlankLines != 0) continue;
    ++n;
  }
}

// The bytes [from, to) of the file; notes a Ctrl-Z among [own_from, own_to).
class PartSource final : public ByteSource {
 public:
  PartSource(PartFile& f, int64_t from, int64_t to, int64_t own_from,
             int64_t own_to)
      : f_(f), at_(from), to_(to), own_from_(own_from), own_to_(own_to) {}
  long Read(char* buf, size_t len) override {
    len = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(len), to_ - at_));
    if (len == 0) return 0;
    const long n = f_.ReadAt(at_, buf, len);
    if (n <= 0) return n;
    const int64_t lo = std::max(at_, own_from_);
    const int64_t hi = std::min(at_ + n, own_to_);
    if (lo < hi && std::memchr(buf + (lo - at_), 0x1A,
                               static_cast<size_t>(hi - lo)) != nullptr) {
      ctrl_z = true;
    }
    at_ += n;
    return n;
  }
  bool ctrl_z = false;

 private:
  PartFile& f_;
  int64_t at_, to_, own_from_, own_to_;
};

// What a part's scan left for the writer.
struct Part {
  int64_t from = 0, to = 0;  // the part's bytes
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> chunks;
  size_t queued = 0;
  bool done = false;
  bool discard = false;  // the writer takes none of its records
  ScanResult result;
  bool ctrl_z = false;
  int64_t end_pos = 0, end_last = 0;
  // After each of the first passes: the columns, and the bytes written.
  struct Sync {
    int64_t pos, last;
    uint64_t bytes;
  };
  std::vector<Sync> log;
  bool log_done = false;
};

class ChunkSink final : public ByteSink {
 public:
  ChunkSink(Part& p, size_t cap) : p_(p), cap_(cap) {}
  bool Write(const char* data, size_t len) override {
    std::unique_lock<std::mutex> lock(p_.m);
    p_.cv.wait(lock, [&] { return p_.queued < cap_ || p_.discard; });
    if (p_.discard) {
      errno = ECANCELED;
      return false;
    }
    p_.chunks.emplace_back(data, len);
    p_.queued += len;
    total += len;
    lock.unlock();
    p_.cv.notify_all();
    return true;
  }
  uint64_t total = 0;

 private:
  Part& p_;
  const size_t cap_;
};

// Hands what it is given to an Output, which writes it in its own blocks.
class ForwardSink final : public ByteSink {
 public:
  explicit ForwardSink(Output& out) : out_(out) {}
  bool Write(const char* data, size_t len) override {
    out_.Put(std::string_view(data, len));
    if (!out_.Failed()) return true;
    errno = out_.Error();
    return false;
  }

 private:
  Output& out_;
};

class Runner {
 public:
  Runner(const Program& prog, const Settings& settings, PartFile& file,
         Output& out, const std::string& source_name,
         const std::string& output_name, const ProgressHook& progress,
         const PartOptions& opts)
      : prog_(prog),
        settings_(settings),
        file_(file),
        out_(out),
        source_name_(source_name),
        output_name_(output_name),
        progress_(progress),
        opts_(opts),
        carry_(SplitRuleOf(prog).columns_carry) {}

  ScanResult Run();

 private:
  // Scans part k from the columns given; the last part, or any part when
  // last, runs to the end of the source.
  ScanResult Scan(size_t k, bool last, Output& o, ScanPart& sp, bool& ctrl_z);
  void Work();
  void RunPart(size_t k);
  ScanResult WriteParts();
  void StopWorkers(std::vector<std::thread>& workers);
  // The end of a run whose output could not be written, as the one scan
  // reports it.
  ScanResult WriteFailure() const {
    return ScanResult{false,
                      "ERROR! Writing Output File: '" + output_name_ + "'\n" +
                          std::strerror(out_.Error()) + "\n",
                      1};
  }

  const Program& prog_;
  const Settings& settings_;
  PartFile& file_;
  Output& out_;
  const std::string& source_name_;
  const std::string& output_name_;
  const ProgressHook& progress_;
  const PartOptions& opts_;
  const bool carry_;
  std::vector<std::unique_ptr<Part>> parts_;
  bool stop_ = false;  // under m_
  std::mutex m_;
  std::condition_variable cv_;
  size_t next_ = 0;     // the next part a worker takes
  size_t writing_ = 0;  // the part the writer takes
  size_t ahead_ = 1;    // parts taken beyond the one written, at most
};

ScanResult Runner::Scan(size_t k, bool last, Output& o, ScanPart& sp,
                        bool& ctrl_z) {
  const Part& p = *parts_[k];
  // The lines the window shows behind the part's first line (none without
  // a window: a routine without one has MaxBehind 0).
  const int64_t behind = std::max<int64_t>(prog_.MaxBehind, 0);
  const int64_t from = ContextStart(file_, p.from, behind);
  sp.lines_before = 0;
  if (from < p.from) {
    std::string bytes(static_cast<size_t>(p.from - from), '\0');
    if (ReadFull(file_, from, bytes.data(), bytes.size()) ==
        static_cast<long>(bytes.size())) {
      sp.lines_before = CountLines(std::move(bytes), settings_);
    }
  }
  const bool to_end = last || p.to >= file_.Size();
  const int64_t to =
      to_end ? file_.Size()
             : MarginEnd(file_, p.to, std::max<int64_t>(prog_.MaxAhead, 0) + 1,
                         settings_.IgnoreBlankLines != 0);
  sp.end = to_end ? -1 : p.to - from;
  PartSource src(file_, from, to, p.from, to_end ? to : p.to);
  Settings settings = settings_;
  LookupFiles lookups([](const std::string&) { return std::nullopt; },
                      [](const std::string&) {});
  ScanResult r =
      RunScan(prog_, settings, src, o, lookups, source_name_, output_name_,
              nullptr, opts_.max_text, 0, nullptr, opts_.stop, &sp);
  ctrl_z = src.ctrl_z;
  return r;
}

// A worker's scan of part k from column 0, its records queued for the
// writer.
void Runner::RunPart(size_t k) {
  Part& p = *parts_[k];
  ChunkSink sink(p, opts_.queue_bytes);
  Output o(sink);
  ScanPart sp;
  if (carry_ && k > 0) {
    sp.watch = kWatchPasses;
    sp.after_pass = [&](int64_t pos, int64_t last) {
      const uint64_t bytes = sink.total + o.Pending().size();
      std::lock_guard<std::mutex> lock(p.m);
      p.log.push_back({pos, last, bytes});
      if (static_cast<int64_t>(p.log.size()) >= kWatchPasses) {
        p.log_done = true;
        p.cv.notify_all();
      }
      return true;
    };
  }
  bool ctrl_z = false;
  ScanResult r;
  try {
    r = Scan(k, k + 1 == parts_.size(), o, sp, ctrl_z);
  } catch (const std::bad_alloc&) {
    r = ScanResult{false, "ERROR! Not Enough Memory\n", 1};
  }
  o.Flush();
  std::lock_guard<std::mutex> lock(p.m);
  p.ctrl_z = ctrl_z;
  p.result = std::move(r);
  p.end_pos = sp.end_scan_pos;
  p.end_last = sp.end_last_end;
  p.done = p.log_done = true;
  p.cv.notify_all();
}

void Runner::Work() {
  for (;;) {
    size_t k;
    {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait(lock, [&] {
        return stop_ || next_ >= parts_.size() || next_ < writing_ + ahead_;
      });
      if (stop_ || next_ >= parts_.size()) return;
      k = next_++;
    }
    RunPart(k);
  }
}

ScanResult Runner::Run() {
  // The parts.
  const int64_t size = file_.Size();
  std::vector<int64_t> cuts;
  if (!opts_.cuts.empty()) {
    cuts = opts_.cuts;
  } else {
    const int64_t step = std::max<int64_t>(opts_.part_size, 1);
    for (int64_t at = step; at < size; at += step) cuts.push_back(at);
  }
  std::sort(cuts.begin(), cuts.end());
  int64_t from = 0;
  for (const int64_t c : cuts) {
    if (c <= from) continue;
    const int64_t at = LineStartAtOrAfter(file_, c);
    if (at < 0) break;  // the scan of the last part meets the failure
    if (at <= from || at >= size) continue;
    auto p = std::make_unique<Part>();
    p->from = from;
    p->to = at;
    parts_.push_back(std::move(p));
    from = at;
  }
  auto tail = std::make_unique<Part>();
  tail->from = from;
  tail->to = size;
  parts_.push_back(std::move(tail));

  const int jobs = std::max(opts_.jobs, 1);
  ahead_ = static_cast<size_t>(jobs) + 1;
  std::vector<std::thread> workers;
  try {
    for (int j = 0; j < jobs; ++j) workers.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // As many workers as the system gives; with none, one scan of it all.
    if (workers.empty()) {
      Part& whole = *parts_.front();
      whole.to = size;
      ScanPart sp;
      bool ctrl_z = false;
      ForwardSink forward(out_);
      Output o(forward);
      ScanResult r = Scan(0, true, o, sp, ctrl_z);
      o.Flush();
      if (r.ok && !out_.Flush()) {
        r = WriteFailure();
      }
      return r;
    }
  }

  ScanResult result;
  try {
    result = WriteParts();
  } catch (...) {  // no memory for a scan again: the workers end first
    StopWorkers(workers);
    throw;
  }
  StopWorkers(workers);
  if (result.ok && !out_.Flush()) {
    result = WriteFailure();
  }
  return result;
}

void Runner::StopWorkers(std::vector<std::thread>& workers) {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  for (auto& p : parts_) {
    {
      std::lock_guard<std::mutex> lock(p->m);
      p->discard = true;
    }
    p->cv.notify_all();
  }
  for (std::thread& t : workers) t.join();
}

// The parts' records in order, each part's scanned again where its columns
// may differ.
ScanResult Runner::WriteParts() {
  ScanResult result;
  int64_t pos = 0, last = 0;  // the columns the part before left
  for (size_t k = 0; k < parts_.size(); ++k) {
    Part& p = *parts_[k];
    const bool final_part = k + 1 == parts_.size();
    bool ctrl_z = false;
    bool whole_again = false;
    uint64_t skip = 0;  // the bytes of the worker's that were written again
    if (carry_ && k > 0 && (pos != 0 || last != 0)) {
      // The first passes again, from the columns the part before left,
      // until a pass leaves the columns the worker's scan had after it.
      std::vector<Part::Sync> log;
      {
        std::unique_lock<std::mutex> lock(p.m);
        p.cv.wait(lock, [&] {
          return p.log_done || p.done || p.queued >= opts_.queue_bytes;
        });
        log = p.log;
      }
      ScanPart again;
      again.scan_pos = pos;
      again.last_end = last;
      again.watch = static_cast<int64_t>(log.size());
      size_t j = 0;
      bool met = false;
      again.after_pass = [&](int64_t a, int64_t b) {
        if (log[j].pos == a && log[j].last == b) {
          met = true;
          skip = log[j].bytes;
          return false;
        }
        ++j;
        return true;
      };
      ForwardSink forward(out_);
      Output o(forward);
      ScanResult r = Scan(k, final_part, o, again, ctrl_z);
      o.Flush();
      if (!met) {
        // That scan went through the whole part.
        whole_again = true;
        result = std::move(r);
        pos = again.end_scan_pos;
        last = again.end_last_end;
        {
          std::lock_guard<std::mutex> lock(p.m);
          p.discard = true;
        }
        p.cv.notify_all();
      }
    }
    if (!whole_again) {
      // The worker's records.
      for (;;) {
        std::string chunk;
        {
          std::unique_lock<std::mutex> lock(p.m);
          p.cv.wait(lock, [&] { return !p.chunks.empty() || p.done; });
          if (p.chunks.empty()) break;
          chunk = std::move(p.chunks.front());
          p.chunks.pop_front();
          p.queued -= chunk.size();
        }
        p.cv.notify_all();
        std::string_view v(chunk);
        const size_t drop =
            static_cast<size_t>(std::min<uint64_t>(skip, v.size()));
        v.remove_prefix(drop);
        skip -= drop;
        out_.Put(v);
        if (out_.Failed()) break;
      }
      if (out_.Failed()) {
        result = WriteFailure();
        break;
      }
      std::lock_guard<std::mutex> lock(p.m);
      result = p.result;
      pos = p.end_pos;
      last = p.end_last;
      ctrl_z = p.ctrl_z;
    }
    {
      std::lock_guard<std::mutex> lock(m_);
      writing_ = k + 1;
    }
    cv_.notify_all();
    if (progress_) progress_(p.to + 1);
    // A Ctrl-Z ends the source in this part; its scan ended there as at the
    // end of the source. A stop ends the records with this part's (its scan
    // may have ended early, at a pass boundary).
    if (!result.ok || ctrl_z) break;
    if (opts_.stop != nullptr && *opts_.stop != 0) break;
  }
  return result;
}

}  // namespace

int64_t LineStartAtOrAfter(PartFile& f, int64_t at) {
  const int64_t size = f.Size();
  if (at <= 0) return 0;
  if (at >= size) return size;
  std::vector<char> buf(kBlock);
  for (int64_t pos = at - 1; pos < size;) {
    const long got = ReadFull(f, pos, buf.data(), kBlock);
    if (got < 0) return -1;
    if (got == 0) break;
    for (long i = 0; i < got; ++i) {
      const char c = buf[static_cast<size_t>(i)];
      const int64_t q = pos + i + 1;  // the place after c
      if (c == '\n') return q;
      if (c != '\r') continue;
      if (q >= size) return size;
      char next;
      if (i + 1 < got) {
        next = buf[static_cast<size_t>(i) + 1];
      } else if (ReadFull(f, q, &next, 1) != 1) {
        return -1;
      }
      if (next != '\n' && next != '\0') return q;
    }
    pos += got;
  }
  return size;
}

ScanResult ScanInParts(const Program& prog, const Settings& settings,
                       PartFile& file, Output& out,
                       const std::string& source_name,
                       const std::string& output_name,
                       const ProgressHook& progress, const PartOptions& opts) {
  Runner runner(prog, settings, file, out, source_name, output_name, progress,
                opts);
  return runner.Run();
}

}  // namespace lorvex
