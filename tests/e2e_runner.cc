// Runs one end-to-end case through the real binary:
//
//   e2e_runner <lorvex binary> <case dir>
//
// The case folder (without expect/, args, env and stdin) is copied into a fresh
// temporary directory, the binary runs there with the arguments of `args`,
// standard input from `stdin` and the environment of `env`, and its exit
// status, standard output, standard error and files are compared with
// expect/. tests/README.md describes the case format. Exits 0 when
// everything matches, 1 on any mismatch, 2 when the case cannot be run.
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
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The token that stands for the run directory in args, env, expect/stdout
// and expect/stderr.
constexpr const char* kDirToken = "@DIR@";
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

struct RunResult {
  int status = -1;  // the exit status, or 128 + signal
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
      std::cerr << "TIMEOUT: the binary ran longer than " << kTimeoutSeconds
                << " s and was stopped\n";
      break;
    }
    usleep(50000);
  }
  RunResult result;
  if (WIFEXITED(wstatus)) {
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.status = 128 + WTERMSIG(wstatus);
  }
  result.out = ReadFile(out_path).value_or("");
  result.err = ReadFile(err_path).value_or("");
  return result;
}

// The environment of the run: ours, with LORVEX_HOME set to the run
// directory, then the lines of the case's env file (KEY=VALUE; a line
// "-KEY" removes KEY).
std::map<std::string, std::string> Environment(const fs::path& run_dir,
                                               const fs::path& case_dir) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string s(*e);
    size_t eq = s.find('=');
    if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
  }
  env["LORVEX_HOME"] = run_dir.string();
  if (std::optional<std::string> text = ReadFile(case_dir / "env")) {
    for (const std::string& raw : Lines(*text)) {
      const std::string line = Replace(raw, kDirToken, run_dir.string());
      if (line.empty() || line[0] == '#') continue;
      if (line[0] == '-') {
        env.erase(line.substr(1));
        continue;
      }
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      env[line.substr(0, eq)] = line.substr(eq + 1);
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

// The expected status, stdout, stderr, files and absent names against the
// run.
bool Check(const fs::path& expect, const fs::path& run_dir,
           const RunResult& run) {
  bool ok = true;
  const std::string dir = run_dir.string();
  std::optional<std::string> status_text = ReadFile(expect / "status");
  const int want_status = std::atoi(status_text->c_str());
  if (run.status != want_status) {
    std::cerr << "MISMATCH in exit status: expected " << want_status
              << ", got " << run.status << "\n";
    ok = false;
  }
  std::string want_out =
      Replace(ReadFile(expect / "stdout").value_or(""), kDirToken, dir);
  std::string want_err =
      Replace(ReadFile(expect / "stderr").value_or(""), kDirToken, dir);
  ok &= Same("stdout", want_out, run.out);
  ok &= Same("stderr", want_err, run.err);

  const fs::path files = expect / "files";
  std::error_code ec;
  if (fs::is_directory(files)) {
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(files, ec)) {
      if (!entry.is_regular_file()) continue;
      const fs::path rel = fs::relative(entry.path(), files);
      std::optional<std::string> got = ReadFile(run_dir / rel);
      if (!got || fs::is_directory(run_dir / rel)) {
        std::cerr << "MISSING file: " << rel.string() << "\n";
        ok = false;
        continue;
      }
      ok &= Same("file " + rel.string(), *ReadFile(entry.path()), *got);
    }
  }
  if (std::optional<std::string> absent = ReadFile(expect / "absent")) {
    for (const std::string& name : Lines(*absent)) {
      if (name.empty()) continue;
      if (fs::exists(fs::symlink_status(run_dir / name, ec))) {
        std::cerr << "UNEXPECTED file: " << name << " exists\n";
        ok = false;
      }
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
  if (!fs::exists(expect / "status")) {
    std::cerr << "case " << case_dir << " has no expect/status\n";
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

  int rc = 2;
  if (CopyCase(case_dir, run_dir)) {
    std::vector<std::string> args;
    if (std::optional<std::string> text = ReadFile(case_dir / "args")) {
      for (const std::string& a : Lines(*text)) {
        args.push_back(Replace(a, kDirToken, run_dir.string()));
      }
    }
    std::optional<fs::path> stdin_path;
    if (fs::exists(case_dir / "stdin")) stdin_path = case_dir / "stdin";
    std::optional<RunResult> run =
        Execute(binary, args, run_dir, stdin_path,
                Environment(run_dir, case_dir), capture_dir);
    if (run) rc = Check(expect, run_dir, *run) ? 0 : 1;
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
