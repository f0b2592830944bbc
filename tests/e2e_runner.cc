// Runs one end-to-end case through the real binary:
//
//   e2e_runner <lorvex binary> <case dir>
//
// The case folder (without expect/, args, env and stdin) is copied into a fresh
// temporary directory, the binary runs there with the arguments of `args`,
// standard input from `stdin` and the environment of `env`, and its exit
// status, standard output, standard error and files are compared with
// expect/. The run directory must hold nothing afterwards but the input
// files, unchanged, and the files expect/files lists. tests/README.md
// describes the case format. Exits 0 when everything matches, 1 on any
// mismatch, 2 when the case is malformed or cannot be run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The tokens of args, env, expect/stdout and expect/stderr: the run
// directory, the folder of the binary under test and the installation's
// folder of Lorvex.Ini that the build gives the binary (each without a
// trailing '/').
constexpr const char* kDirToken = "@DIR@";
constexpr const char* kBinDirToken = "@BINDIR@";
constexpr const char* kConfDirToken = "@CONFDIR@";
#ifndef LORVEX_INSTALL_CONFIG_DIR
#define LORVEX_INSTALL_CONFIG_DIR "/usr/local/etc/lorvex"
#endif
// The longest a case may run before it is stopped (a hang is a failure).
constexpr int kTimeoutSeconds = 120;

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of text split at line feeds; a final line without one counts,
// an empty text after the last line feed does not.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return out;
}

std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

// What each token stands for in this run; set once the run directory is
// made.
std::vector<std::pair<std::string, std::string>> tokens;

std::string Expand(std::string text) {
  for (const auto& [token, value] : tokens) text = Replace(text, token, value);
  return text;
}

// Bytes as a C-like literal: printable ASCII as is, the rest escaped.
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      default:
        if (c < 32 || c >= 127) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Compares expected and actual bytes; on a difference prints where it
// starts and both texts (around the difference when they are long).
bool Same(const std::string& what, const std::string& want,
          const std::string& got) {
  if (want == got) return true;
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  std::cerr << "MISMATCH in " << what << ": first difference at byte " << at
            << " (expected " << want.size() << " bytes, got " << got.size()
            << ")\n";
  constexpr size_t kWindow = 400;
  auto part = [&](const std::string& s) {
    if (s.size() <= kWindow * 2) return "\"" + Escape(s) + "\"";
    size_t from = at > kWindow / 2 ? at - kWindow / 2 : 0;
    return std::string(from > 0 ? "..." : "") + "\"" +
           Escape(s.substr(from, kWindow)) + "\"" +
           (from + kWindow < s.size() ? "..." : "");
  };
  std::cerr << "  expected: " << part(want) << "\n"
            << "  actual:   " << part(got) << "\n";
  return false;
}

// A problem with the case folder itself: the case cannot be judged.
void BadCase(const std::string& what) {
  std::cerr << "BAD CASE: " << what << "\n";
}

// The expected exit status: one decimal number from 0 to 255, optionally
// followed by one line feed, and nothing else.
std::optional<int> ParseStatus(const std::string& text) {
  std::string digits = text;
  if (!digits.empty() && digits.back() == '\n') digits.pop_back();
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 255) return std::nullopt;
  return value;
}

// A path inside the run directory as a case names it: relative, without
// "." or ".." parts, without a carriage return.
bool IsCasePath(const std::string& name) {
  if (name.empty() || name.find('\r') != std::string::npos) return false;
  const fs::path p(name);
  if (p.is_absolute()) return false;
  for (const fs::path& part : p) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

// What a path in the run directory is: its kind and, for a regular file,
// its bytes; for a symbolic link, its target.
struct Entry {
  fs::file_type type = fs::file_type::none;
  std::string bytes;
};

// Every entry under dir (not following links), by its path relative to
// dir; nullopt when the tree cannot be read.
std::optional<std::map<std::string, Entry>> Snapshot(const fs::path& dir) {
  std::map<std::string, Entry> tree;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    Entry entry;
    entry.type = it->symlink_status(ec).type();
    if (ec) break;
    if (entry.type == fs::file_type::regular) {
      std::optional<std::string> bytes = ReadFile(path);
      if (!bytes) {
        std::cerr << "cannot read " << path << "\n";
        return std::nullopt;
      }
      entry.bytes = std::move(*bytes);
    } else if (entry.type == fs::file_type::symlink) {
      entry.bytes = fs::read_symlink(path, ec).string();
      if (ec) break;
    }
    tree[fs::relative(path, dir).generic_string()] = std::move(entry);
  }
  if (ec) {
    std::cerr << "cannot list " << dir << ": " << ec.message() << "\n";
    return std::nullopt;
  }
  return tree;
}

const char* KindName(fs::file_type type) {
  switch (type) {
    case fs::file_type::regular: return "file";
    case fs::file_type::directory: return "directory";
    case fs::file_type::symlink: return "symbolic link";
    case fs::file_type::fifo: return "FIFO";
    case fs::file_type::socket: return "socket";
    case fs::file_type::block:
    case fs::file_type::character: return "device";
    default: return "entry";
  }
}

// What the case expects, read and checked before anything runs.
struct Expectation {
  int status = 0;
  std::string out;  // with @DIR@ not yet replaced
  std::string err;
  std::map<std::string, std::string> files;  // relative path -> bytes
  std::vector<std::string> absent;
};

std::optional<Expectation> ReadExpectation(const fs::path& expect) {
  Expectation want;
  std::optional<std::string> status_text = ReadFile(expect / "status");
  if (!status_text || fs::is_directory(expect / "status")) {
    BadCase("expect/status is missing");
    return std::nullopt;
  }
  std::optional<int> status = ParseStatus(*status_text);
  if (!status) {
    BadCase("expect/status must be one number from 0 to 255 (and at most a "
            "line feed after it), not \"" + Escape(*status_text) + "\"");
    return std::nullopt;
  }
  want.status = *status;
  for (const char* stream : {"stdout", "stderr"}) {
    const fs::path path = expect / stream;
    if (fs::exists(path) && !fs::is_regular_file(path)) {
      BadCase(std::string("expect/") + stream + " is not a file");
      return std::nullopt;
    }
  }
  want.out = ReadFile(expect / "stdout").value_or("");
  want.err = ReadFile(expect / "stderr").value_or("");

  const fs::path files = expect / "files";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(files, ec))) {
    if (!fs::is_directory(fs::symlink_status(files, ec))) {
      BadCase("expect/files is not a directory");
      return std::nullopt;
    }
    std::optional<std::map<std::string, Entry>> tree = Snapshot(files);
    if (!tree) return std::nullopt;
    for (auto& [rel, entry] : *tree) {
      if (entry.type == fs::file_type::directory) continue;
      if (entry.type != fs::file_type::regular) {
        BadCase("expect/files/" + rel + " is a " + KindName(entry.type) +
                ", not a file");
        return std::nullopt;
      }
      want.files[rel] = std::move(entry.bytes);
    }
  }
  if (fs::exists(fs::symlink_status(expect / "absent", ec))) {
    std::optional<std::string> text = ReadFile(expect / "absent");
    if (!text || !fs::is_regular_file(expect / "absent")) {
      BadCase("expect/absent is not a file");
      return std::nullopt;
    }
    for (const std::string& name : Lines(*text)) {
      if (!IsCasePath(name)) {
        BadCase("expect/absent line \"" + Escape(name) +
                "\" is no relative path (an empty line, a carriage return, "
                "an absolute path or a . or .. part)");
        return std::nullopt;
      }
      const std::string rel = fs::path(name).lexically_normal().generic_string();
      if (want.files.count(rel) != 0) {
        BadCase(name + " is both in expect/files and in expect/absent");
        return std::nullopt;
      }
      want.absent.push_back(rel);
    }
  }
  return want;
}

struct RunResult {
  int status = -1;  // the exit status, or 128 + signal
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs binary with args in dir, stdin from stdin_path (or /dev/null), the
// environment env; standard output and error are caught in files of
// capture_dir.
std::optional<RunResult> Execute(const std::string& binary,
                                 const std::vector<std::string>& args,
                                 const fs::path& dir,
                                 const std::optional<fs::path>& stdin_path,
                                 const std::map<std::string, std::string>& env,
                                 const fs::path& capture_dir) {
  const fs::path out_path = capture_dir / "stdout";
  const fs::path err_path = capture_dir / "stderr";
  std::vector<std::string> env_strings;
  for (const auto& [key, value] : env) env_strings.push_back(key + "=" + value);
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  const std::string in_name = stdin_path ? stdin_path->string() : "/dev/null";
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return std::nullopt;
  }
  if (pid == 0) {
    int in = open(in_name.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    signal(SIGPIPE, SIG_DFL);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int wstatus = 0;
  int waited = 0;
  bool timed_out = false;
  while (true) {
    pid_t r = waitpid(pid, &wstatus, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      std::perror("waitpid");
      return std::nullopt;
    }
    if (++waited > kTimeoutSeconds * 20) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      timed_out = true;
      break;
    }
    usleep(50000);
  }
  RunResult result;
  result.timed_out = timed_out;
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.status = 128 + WTERMSIG(wstatus);
  }
  result.out = ReadFile(out_path).value_or("");
  result.err = ReadFile(err_path).value_or("");
  return result;
}

// The environment of the run: a fixed minimal one, whatever the caller's
// is, so no variable of the machine that runs the tests reaches the
// program (a LORVEX_HOME, a locale, a home directory with its own
// configuration). HOME and LORVEX_HOME name the run directory. The
// sanitizers' own settings pass through, since they configure the build
// under test rather than the program. Then the lines of the case's env
// file: KEY=VALUE sets, "-KEY" removes, "#" starts a comment; nullopt (after
// a message) for a line that is none of these.
std::optional<std::map<std::string, std::string>> Environment(
    const fs::path& run_dir, const fs::path& case_dir) {
  std::map<std::string, std::string> env = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"},
      {"HOME", run_dir.string()},
      {"LANG", "C"},
      {"LC_ALL", "C"},
      {"LORVEX_HOME", run_dir.string()},
  };
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  if (fs::exists(case_dir / "env")) {
    std::optional<std::string> text = ReadFile(case_dir / "env");
    if (!text || !fs::is_regular_file(case_dir / "env")) {
      BadCase("env is not a file");
      return std::nullopt;
    }
    for (const std::string& raw : Lines(*text)) {
      const std::string line = Expand(raw);
      if (line.empty() || line[0] == '#') continue;
      const size_t eq = line.find('=');
      const bool removal = line[0] == '-';
      const std::string key =
          removal ? line.substr(1) : line.substr(0, eq == std::string::npos ? 0 : eq);
      if (line.find('\r') != std::string::npos || key.empty() ||
          key.find('=') != std::string::npos) {
        BadCase("env line \"" + Escape(raw) +
                "\" is neither KEY=VALUE nor -KEY (nor a comment)");
        return std::nullopt;
      }
      if (removal) {
        env.erase(key);
      } else {
        env[key] = line.substr(eq + 1);
      }
    }
  }
  return env;
}

// Copies the case folder into run_dir, without the case's own files
// (expect/, args, env, stdin).
bool CopyCase(const fs::path& case_dir, const fs::path& run_dir) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(case_dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == "expect" || name == "args" || name == "env" ||
        name == "stdin") {
      continue;
    }
    fs::copy(entry.path(), run_dir / entry.path().filename(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
      std::cerr << "cannot copy " << entry.path() << ": " << ec.message()
                << "\n";
      return false;
    }
  }
  if (ec) {
    std::cerr << "cannot list " << case_dir << ": " << ec.message() << "\n";
    return false;
  }
  return true;
}

// The run against the expectation: status, both streams, the expected
// files, the absent names, and the rest of the run directory, which must
// hold only the input files (before is the directory as it was before the
// run), unchanged.
bool Check(const Expectation& want, const fs::path& run_dir,
           const std::map<std::string, Entry>& before, const RunResult& run) {
  bool ok = true;
  if (run.timed_out) {
    std::cerr << "TIMEOUT: the binary ran longer than " << kTimeoutSeconds
              << " s and was stopped; the case fails whatever it printed\n";
    ok = false;
  }
  if (run.status != want.status) {
    std::cerr << "MISMATCH in exit status: expected " << want.status
              << ", got " << run.status << "\n";
    ok = false;
  }
  ok &= Same("stdout", Expand(want.out), run.out);
  ok &= Same("stderr", Expand(want.err), run.err);

  std::optional<std::map<std::string, Entry>> after = Snapshot(run_dir);
  if (!after) return false;
  for (const auto& [rel, bytes] : want.files) {
    auto found = after->find(rel);
    if (found == after->end() ||
        found->second.type != fs::file_type::regular) {
      std::cerr << "MISSING file: " << rel << "\n";
      ok = false;
      continue;
    }
    ok &= Same("file " + rel, bytes, found->second.bytes);
  }
  const std::set<std::string> absent(want.absent.begin(), want.absent.end());
  for (const std::string& rel : want.absent) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(run_dir / rel, ec))) {
      std::cerr << "UNEXPECTED file: " << rel << " exists\n";
      ok = false;
    }
  }
  // A directory that holds an expected file may be new.
  std::set<std::string> expected_dirs;
  for (const auto& [rel, bytes] : want.files) {
    for (fs::path p = fs::path(rel).parent_path(); !p.empty();
         p = p.parent_path()) {
      expected_dirs.insert(p.generic_string());
    }
  }
  for (const auto& [rel, entry] : *after) {
    if (want.files.count(rel) != 0 || absent.count(rel) != 0) continue;
    auto input = before.find(rel);
    if (input == before.end()) {
      if (entry.type == fs::file_type::directory && expected_dirs.count(rel)) {
        continue;
      }
      std::cerr << "UNEXPECTED " << KindName(entry.type) << ": " << rel
                << " was made by the run and is not in expect/files\n";
      ok = false;
    } else if (input->second.type != entry.type) {
      std::cerr << "CHANGED input: " << rel << " was a "
                << KindName(input->second.type) << " and is now a "
                << KindName(entry.type) << "\n";
      ok = false;
    } else if (input->second.bytes != entry.bytes) {
      ok &= Same("input " + rel + " (changed by the run)", input->second.bytes,
                 entry.bytes);
    }
  }
  for (const auto& [rel, entry] : before) {
    if (after->count(rel) == 0 && absent.count(rel) == 0) {
      std::cerr << "REMOVED input: " << rel << " no longer exists\n";
      ok = false;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: e2e_runner <lorvex binary> <case dir>\n";
    return 2;
  }
  std::error_code ec;
  const std::string binary = fs::absolute(argv[1], ec).string();
  const fs::path case_dir = fs::absolute(argv[2], ec);
  const fs::path expect = case_dir / "expect";
  std::optional<Expectation> want = ReadExpectation(expect);
  if (!want) {
    std::cerr << "case " << case_dir.string() << " cannot be judged\n";
    return 2;
  }

  std::string tmpl = (fs::temp_directory_path(ec) / "lorvex-e2e.XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  const fs::path base(tmpl);
  const fs::path run_dir = base / "run";
  const fs::path capture_dir = base / "capture";
  fs::create_directory(run_dir, ec);
  fs::create_directory(capture_dir, ec);
  // The binary finds its own folder with links resolved.
  const fs::path real_binary = fs::canonical(binary, ec);
  tokens = {{kDirToken, run_dir.string()},
            {kBinDirToken, (ec ? fs::path(binary) : real_binary)
                               .parent_path()
                               .string()},
            {kConfDirToken, LORVEX_INSTALL_CONFIG_DIR}};

  int rc = 2;
  if (CopyCase(case_dir, run_dir)) {
    std::vector<std::string> args;
    if (std::optional<std::string> text = ReadFile(case_dir / "args")) {
      for (const std::string& a : Lines(*text)) {
        args.push_back(Expand(a));
      }
    }
    std::optional<fs::path> stdin_path;
    if (fs::exists(case_dir / "stdin")) stdin_path = case_dir / "stdin";
    std::optional<std::map<std::string, std::string>> env =
        Environment(run_dir, case_dir);
    std::optional<std::map<std::string, Entry>> before = Snapshot(run_dir);
    if (env && before) {
      std::optional<RunResult> run =
          Execute(binary, args, run_dir, stdin_path, *env, capture_dir);
      if (run) rc = Check(*want, run_dir, *before, *run) ? 0 : 1;
    }
  }

  const char* keep = std::getenv("LORVEX_E2E_KEEP");
  if (rc != 0 && keep != nullptr && *keep != '\0') {
    std::cerr << "run directory kept: " << run_dir.string() << "\n";
  } else {
    fs::remove_all(base, ec);
  }
  if (rc == 0) std::cout << "ok " << case_dir.filename().string() << "\n";
  return rc;
}
