#include "driver/driver.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <optional>
#include <utility>

#include "base/text.h"
#include "cmdline/cmdline.h"
#include "config/config.h"
#include "config/trace.h"
#include "engine/engine.h"
#include "engine/parallel.h"
#include "engine/split.h"
#include "files/fdio.h"
#include "files/files.h"
#include "files/follow.h"
#include "files/io.h"
#include "format/format.h"
#include "model/layout.h"
#include "output/encode.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

// The installation's folder of Lorvex.Ini; the build sets it from the
// installation prefix.
#ifndef LORVEX_INSTALL_CONFIG_DIR
#define LORVEX_INSTALL_CONFIG_DIR "/usr/local/etc/lorvex/"
#endif

namespace lorvex {
namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

// Writes all of text to fd; false with errno set on a failure.
bool WriteText(int fd, std::string_view text) {
  return WriteAll(fd, text.data(), text.size());
}

// Messages have nowhere else to go when standard error fails.
void Message(std::string_view lines) { (void)WriteText(kStderr, lines); }

// "CONS:" (the console device, in any letter case) and "-" are standard
// output.
bool IsConsole(std::string_view name) {
  return name == "-" || UpperCase(name) == "CONS:";
}

// The path of the running executable, or empty.
std::string ExecutablePath() {
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return {};
  buf.resize(std::strlen(buf.c_str()));
  char* real = realpath(buf.c_str(), nullptr);
  if (real == nullptr) return buf;
  std::string path(real);
  std::free(real);
  return path;
#else
  std::string buf(256, '\0');
  while (true) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
#endif
}

// A file descriptor closed when it goes out of scope, unless it is one of
// the standard streams.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  // Closes now; false with errno set when the close reports a failure.
  bool Close() {
    int fd = std::exchange(fd_, -1);
    if (fd <= kStderr) return true;
    return close(fd) == 0 || errno == EINTR;
  }

 private:
  int fd_;
};

// Opens the source for reading (never creating or changing a file); "-" is
// standard input. -1 on any failure; a directory is no source.
int OpenSource(const std::string& name) {
  if (name == "-") return kStdin;
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenOutput(const std::string& name) {
  if (IsConsole(name)) return kStdout;
  return open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when writing the output would overwrite the source being read: the
// same path, or the same regular file reached another way (a second name, a
// link, standard output redirected onto it).
bool OutputIsSource(const Settings& s, int source_fd) {
  struct stat src;
  if (fstat(source_fd, &src) != 0) return false;
  struct stat out;
  if (IsConsole(s.OutputFile)) {
    return fstat(kStdout, &out) == 0 && S_ISREG(src.st_mode) &&
           SameFile(src, out);
  }
  if (s.SourceFile != "-" && s.SourceFile == s.OutputFile) return true;
  return stat(s.OutputFile.c_str(), &out) == 0 && S_ISREG(out.st_mode) &&
         SameFile(src, out);
}

// True when the output is a file the run reads besides the source, among
// inputs (paths as they were or will be opened; those that do not exist are
// no file): opening it for writing would empty it.
bool OutputIsInput(const Settings& s, const std::vector<std::string>& inputs) {
  struct stat out;
  if (IsConsole(s.OutputFile) ? fstat(kStdout, &out) != 0
                              : stat(s.OutputFile.c_str(), &out) != 0) {
    return false;
  }
  if (!S_ISREG(out.st_mode)) return false;
  return std::any_of(inputs.begin(), inputs.end(), [&](const std::string& in) {
    struct stat st;
    return stat(in.c_str(), &st) == 0 && SameFile(st, out);
  });
}

}  // namespace

std::vector<std::string> InputFiles(const std::string& config_path,
                                    const std::string& routine_path,
                                    const Program& prog) {
  std::vector<std::string> inputs = {config_path, routine_path};
  for (int64_t i = 0; i < prog.RecCount(); ++i) {
    if (prog.Func(i) == FuncNum::Lkup) {
      inputs.push_back(LookupPath(prog.Text(i, 3)));
    }
  }
  return inputs;
}

namespace {

// The read-position display: the position of the next unread byte (raw-byte
// reading) or the share of the file read (text lines), at column 1 of the
// terminal's current row, at most ten times a second.
class ProgressDisplay {
 public:
  ProgressDisplay(int16_t read_line_type, int source_fd)
      : binary_(read_line_type != 0), last_(Clock::now()) {
    struct stat st;
    if (fstat(source_fd, &st) == 0 && S_ISREG(st.st_mode)) {
      size_ = static_cast<int64_t>(st.st_size);
    }
  }

  void Show(int64_t next_byte) {
    if (!binary_ && size_ <= 0) return;
    Clock::time_point now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    std::string text = " ";
    if (binary_) {
      text += std::to_string(next_byte);
    } else {
      int64_t read = next_byte > 0 ? next_byte - 1 : 0;
      if (read > size_) read = size_;
      text += std::to_string(read * 100 / size_) + "%";
    }
    text += ' ';
    std::string out = "\r" + text;
    if (text.size() < shown_) out.append(shown_ - text.size(), ' ');
    shown_ = std::max(shown_, text.size());
    Message(out);
  }

  // Blanks what was shown and puts the cursor back at column 1.
  void Clear() {
    if (shown_ == 0) return;
    Message("\r" + std::string(shown_, ' ') + "\r");
    shown_ = 0;
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool binary_;
  int64_t size_ = 0;
  Clock::time_point last_;
  size_t shown_ = 0;
};

// A standard stream the program was started without gets a stand-in that
// fails every write and reads as empty, so no file opened later takes its
// number (messages and records would land in it).
void GuardStandardStreams() {
  for (int fd = kStdin; fd <= kStderr; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int stand_in = open("/dev/null", O_RDONLY);
    if (stand_in >= 0 && stand_in != fd) {
      dup2(stand_in, fd);
      close(stand_in);
    }
  }
}

// The signal that asked the program to stop (SIGINT, SIGTERM or SIGHUP), or
// 0. The scan reads it before every pass (in every worker of a scan in
// parts), the source before every read: an atomic, which a signal handler
// may set when it is lock-free.
std::atomic<int> g_stop = 0;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int sig) {
  if (g_stop == 0) {
    g_stop = sig;
    return;
  }
  // A second request ends the program at once: a routine that loops without
  // end, or an output that takes nothing, would never let the first one end
  // it.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// While it lives, SIGINT, SIGTERM and SIGHUP ask the scan to stop at the
// next record boundary instead of ending the program; a signal the program
// was started with ignored stays ignored. Reads that wait are not made
// again after the signal (no SA_RESTART), so a wait for input ends too.
class StopSignals {
 public:
  StopSignals() {
    g_stop = 0;
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (sigaction(kSignals[i], nullptr, &old_[i]) != 0 ||
          old_[i].sa_handler == SIG_IGN) {
        continue;
      }
      installed_[i] = sigaction(kSignals[i], &sa, nullptr) == 0;
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals() { Restore(); }

  // status, or, when a signal asked the program to stop, the end by that
  // signal (its default action); everything to write must be written.
  int End(int status) {
    const int sig = g_stop;
    Restore();
    if (sig == 0) return status;
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    return 128 + sig;  // not reached: the default action ends the program
  }

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

  void Restore() {
    for (size_t i = 0; i < kSignals.size(); ++i) {
      if (installed_[i]) sigaction(kSignals[i], &old_[i], nullptr);
      installed_[i] = false;
    }
  }

  std::array<struct sigaction, 3> old_ = {};
  std::array<bool, 3> installed_ = {};
};

// A regular file read by offset from the place its descriptor stands at.
class FdPartFile final : public PartFile {
 public:
  FdPartFile(int fd, int64_t base, int64_t size)
      : fd_(fd), base_(base), size_(size) {}
  int64_t Size() const override { return size_; }
  long ReadAt(int64_t offset, char* buf, size_t len) override {
    for (;;) {
      const ssize_t n =
          pread(fd_, buf, len, static_cast<off_t>(base_ + offset));
      if (n >= 0 || errno != EINTR) return static_cast<long>(n);
    }
  }

 private:
  int fd_;
  int64_t base_, size_;
};

// The workers a scan in parts runs by default: the processors the program
// may run on, at most 8.
int DefaultJobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  return std::clamp(CPU_COUNT(&set), 1, 8);
}

// The source as a file to scan in parts, when the routine, the read mode,
// the workers and the source allow it.
std::optional<FdPartFile> PartsOf(int fd, const Settings& s, int jobs,
                                  const Program& prog) {
  if (jobs < 2 || s.ReadLineType != 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0 || st.st_size - at < kPartsThreshold) return std::nullopt;
  if (!SplitRuleOf(prog).splittable) return std::nullopt;
  return FdPartFile(fd, at, st.st_size - at);
}

int Fatal(std::string_view lines, int status) {
  Message(lines);
  return status;
}

std::string WriteFailure(const std::string& name, int err) {
  return "ERROR! Writing Output File: '" + name + "'\n" +
         std::strerror(err) + "\n";
}

constexpr std::string_view kConfigFailure =
    "ERROR! Opening Configuration File: \n";

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

std::string WithSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The folder part of path, with its '/'; empty for a bare name (the
// current folder).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The message of a search that found no Lorvex.Ini in dirs.
std::string NoConfigMessage(const std::vector<std::string>& dirs) {
  std::string places;
  for (size_t i = 0; i < dirs.size(); ++i) {
    if (i > 0) places += i + 1 == dirs.size() ? " or " : ", ";
    places += "'" + dirs[i] + "'";
  }
  return std::string(kConfigFailure) + "No Lorvex.Ini in " + places +
         "; set LORVEX_HOME to its folder or give --config=FILE\n";
}

// Where a run's configuration comes from.
struct ConfigFile {
  std::string path;      // the file as it was opened; empty when none
  std::string prog_dir;  // the folder of the routine files, with its '/'
  std::optional<std::string> text;
};

// Fills config with the configuration file of the run: the --config file
// as typed, else the first Lorvex.Ini (in any letter case) of dirs, whose
// folder then serves for the routine files. config.path stays empty when
// none was found and none is needed (the routine file is named by
// --routines). Returns the message when the file cannot be read, or when
// none was found and the routine must come from its list.
std::optional<std::string> FindConfig(const CmdLine& cl,
                                      const std::vector<std::string>& dirs,
                                      ConfigFile& config) {
  if (!cl.config_file.empty()) {
    config.path = cl.config_file;
    config.prog_dir = FolderOf(config.path);
  } else {
    for (const std::string& dir : dirs) {
      std::string path = ResolveName(dir + "Lorvex.Ini");
      if (EntryExists(path)) {
        config.path = std::move(path);
        config.prog_dir = dir;
        break;
      }
    }
    if (config.path.empty()) {
      if (!cl.routines_file.empty()) return std::nullopt;
      return NoConfigMessage(dirs);
    }
  }
  config.text = ReadTextFile(config.path);
  if (!config.text) {
    return std::string(kConfigFailure) + "Cannot read '" + config.path + "'\n";
  }
  return std::nullopt;
}

}  // namespace

std::string LookupPath(std::string_view name) { return ResolveName(name); }

std::optional<std::string> LoadRoutine(
    const CmdLine& cl, const std::vector<std::string>& config_dirs,
    Loaded& loaded, LoadTrace* trace) {
  loaded.settings = cl.settings;
  ConfigFile config;
  if (std::optional<std::string> failure =
          FindConfig(cl, config_dirs, config)) {
    loaded.config_path = config.path;
    return failure;
  }
  loaded.config_path = config.path;
  loaded.config_opened = config.text.has_value();
  auto read_routine = [&loaded](const std::string& path) {
    loaded.routine_path = path;
    return ReadTextFile(path);
  };
  std::optional<ConfigError> err;
  if (config.text) {
    LineSource ini_lines(std::move(*config.text));
    if (cl.routines_file.empty()) {
      err = ReadIniFile(ini_lines, loaded.settings, config.prog_dir,
                        read_routine, loaded.prog, trace);
    } else {
      ReadOptionsSection(ini_lines, loaded.settings, trace);
    }
  }
  if (!err && !cl.routines_file.empty()) {
    err = ReadRoutineFile(cl.routines_file, loaded.settings, read_routine,
                          loaded.prog, trace);
  }
  if (err) return err->message;
  return std::nullopt;
}

std::string InstallConfigDir() { return LORVEX_INSTALL_CONFIG_DIR; }

std::vector<std::string> ConfigDirsOf(const char* lorvex_home,
                                      const std::string& exe_dir,
                                      const char* xdg_config_home,
                                      const char* home,
                                      const std::string& install_dir) {
  if (IsSet(lorvex_home)) return {WithSlash(lorvex_home)};
  std::vector<std::string> dirs;
  if (!exe_dir.empty()) dirs.push_back(WithSlash(exe_dir));
  // A relative XDG_CONFIG_HOME is no base folder at all.
  if (IsSet(xdg_config_home) && xdg_config_home[0] == '/') {
    dirs.push_back(WithSlash(xdg_config_home) + "lorvex/");
  } else if (IsSet(home)) {
    dirs.push_back(WithSlash(home) + ".config/lorvex/");
  }
  dirs.push_back(WithSlash(install_dir));
  return dirs;
}

std::vector<std::string> ConfigDirs() {
  std::string exe_dir = ExecutablePath();
  const size_t slash = exe_dir.rfind('/');
  exe_dir.resize(slash == std::string::npos ? 0 : slash + 1);
  return ConfigDirsOf(std::getenv("LORVEX_HOME"), exe_dir,
                      std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"),
                      InstallConfigDir());
}

std::string HeaderLine(const Program& prog, const Settings& settings) {
  // One header field for every field of a record of the whole routine.
  RecordLayout layout(prog);
  return HeaderText(layout.Of(0, prog.RecCount() - 1), settings);
}

void WriteHeaderLine(const Program& prog, const Settings& settings,
                     Output& out) {
  if (settings.FieldHeaders == 0 || !prog.HeaderFlag ||
      settings.OutputFormat == kJsonLinesFormat) {
    return;
  }
  out.Put(HeaderLine(prog, settings));
}

int Run(const std::vector<std::string>& args,
        const std::vector<std::string>& config_dirs) {
  // A closed output pipe ends the program the way other filters end, even
  // when the parent left the signal ignored.
  std::signal(SIGPIPE, SIG_DFL);
  GuardStandardStreams();

  CmdLine cl = GetOptions(args);
  switch (cl.action) {
    case CmdLine::Action::Help:
    case CmdLine::Action::Usage:
    case CmdLine::Action::Version: {
      const std::string text =
          cl.action == CmdLine::Action::Help    ? HelpScreen()
          : cl.action == CmdLine::Action::Usage ? UsageText(InstallConfigDir())
                                                : VersionLine();
      if (!WriteText(kStdout, text)) {
        return Fatal(WriteFailure("CONS:", errno), kExitFailure);
      }
      return kExitOk;
    }
    case CmdLine::Action::Error:
      return Fatal(cl.error + "\n", kExitUsage);
    case CmdLine::Action::Run:
      break;
  }
  if (cl.check) return CheckRoutine(cl, config_dirs);

  // Lorvex.Ini and the routine, before the source or output is touched.
  // A traced run also learns where each entry was written.
  Loaded loaded;
  LoadTrace load_trace;
  if (std::optional<std::string> err = LoadRoutine(
          cl, config_dirs, loaded, cl.trace ? &load_trace : nullptr)) {
    return Fatal(*err, kExitFailure);
  }
  Settings& s = loaded.settings;
  const Program& prog = loaded.prog;
  const std::string& config_path = loaded.config_path;
  const std::string& routine_path = loaded.routine_path;

  // The source before the output, so a bad source name never creates or
  // empties the output file.
  Fd source_fd(OpenSource(s.SourceFile));
  if (source_fd.get() < 0) {
    return Fatal("ERROR! Opening Source File: '" + s.SourceFile +
                     "' in Command Line:\n" + cl.tail + "\n",
                 kExitFailure);
  }
  if (OutputIsSource(s, source_fd.get())) {
    return Fatal("ERROR! Output File is the Source File: '" + s.OutputFile +
                     "'\n",
                 kExitFailure);
  }
  if (OutputIsInput(s, InputFiles(config_path, routine_path, prog))) {
    return Fatal("ERROR! Output File is an Input File: '" + s.OutputFile +
                     "'\n",
                 kExitFailure);
  }
  Fd output_fd(OpenOutput(s.OutputFile));
  if (output_fd.get() < 0) {
    return Fatal("ERROR! Opening Output File: '" + s.OutputFile +
                     "' in Command Line:\n" + cl.tail + "\n",
                 kExitFailure);
  }
  // From here on an interrupt ends the run at a record boundary, with every
  // record written before it, and then ends the program by its signal.
  StopSignals stop;

  // A regular file is followed by name; a pipe or terminal already waits.
  struct stat source_st;
  const bool follow = s.Follow != 0 && s.SourceFile != "-" &&
                      fstat(source_fd.get(), &source_st) == 0 &&
                      S_ISREG(source_st.st_mode);
  std::unique_ptr<ByteSource> source =
      follow ? FollowSource(source_fd.get(), s.SourceFile, &g_stop)
             : FdSource(source_fd.get(), &g_stop);
  std::unique_ptr<ByteSink> sink = FdSink(output_fd.get());
  Output out(*sink);
  WriteHeaderLine(prog, s, out);

  // A traced run tells on standard error how each line went, in blocks;
  // the read-position display would only get in its way.
  std::string trace_text;
  auto flush_trace = [&trace_text] {
    Message(trace_text);
    trace_text.clear();
  };
  std::optional<ScanTrace> trace;
  if (cl.trace) {
    trace.emplace();
    trace->first = std::max<int64_t>(cl.trace_first, 1);
    trace->last = cl.trace_last;
    trace->put = [&trace_text, &flush_trace](std::string_view t) {
      trace_text += t;
      if (trace_text.size() >= (size_t{64} << 10)) flush_trace();
    };
    trace->where.resize(static_cast<size_t>(prog.RecCount()));
    for (const RoutineLine& l : load_trace.lines) {
      if (l.use == LineUse::kEntry && l.entry >= 0 && l.entry < prog.RecCount()) {
        trace->where[static_cast<size_t>(l.entry)] =
            routine_path + ":" + std::to_string(l.number);
      }
    }
  }
  std::optional<ProgressDisplay> display;
  ProgressHook progress;
  if (isatty(kStderr) && !trace && !follow) {
    display.emplace(s.ReadLineType, source_fd.get());
    progress = [&display](int64_t next_byte) { display->Show(next_byte); };
  }
  LookupFiles lookups(
      [](const std::string& name) { return ReadTextFile(LookupPath(name)); },
      [&display, &flush_trace](const std::string& warning) {
        if (display) display->Clear();
        flush_trace();
        Message(warning + "\n");
      });

  ScanLimits limits;
  limits.stop = &g_stop;
  ScanResult result;
  try {
    const int jobs = cl.jobs > 0 ? cl.jobs : DefaultJobs();
    // A traced or followed run is the one scan.
    std::optional<FdPartFile> parts;
    if (!trace && s.Follow == 0) parts = PartsOf(source_fd.get(), s, jobs, prog);
    if (parts) {
      PartOptions opts;
      opts.jobs = jobs;
      opts.stop = limits.stop;
      result = ScanInParts(prog, s, *parts, out, s.SourceFile, s.OutputFile,
                           progress, opts);
    } else {
      result = ScanLog(prog, s, *source, out, lookups, s.SourceFile,
                       s.OutputFile, progress, limits,
                       trace ? &*trace : nullptr);
    }
  } catch (const std::bad_alloc&) {
    // A line longer than memory (an endless source without a line end, say):
    // the records written so far stay written.
    if (display) display->Clear();
    flush_trace();
    out.Flush();
    return stop.End(Fatal("ERROR! Not Enough Memory\n", kExitFailure));
  }
  if (display) display->Clear();
  flush_trace();
  if (!result.ok) {
    out.Flush();
    return stop.End(Fatal(result.message, result.status != 0 ? result.status
                                                             : kExitFailure));
  }
  if (!out.Flush() || out.Failed()) {
    return stop.End(
        Fatal(WriteFailure(s.OutputFile, out.Error()), kExitFailure));
  }
  source.reset();
  sink.reset();
  if (!output_fd.Close()) {
    return stop.End(Fatal(WriteFailure(s.OutputFile, errno), kExitFailure));
  }
  return stop.End(kExitOk);
}

}  // namespace lorvex
