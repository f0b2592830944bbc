// --check: the routine loaded as a run loads it, its findings printed the way
// a compiler prints warnings, and one summary line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/cmdline.h"
#include "config/check.h"
#include "config/trace.h"
#include "driver/driver.h"
#include "engine/split.h"
#include "files/fdio.h"
#include "files/files.h"
#include "model/layout.h"
#include "output/encode.h"

namespace lorvex {
namespace {

constexpr int kStderr = 2;

FileInfo Probe(const std::string& path) {
  FileInfo info;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return info;
  info.exists = true;
  info.directory = S_ISDIR(st.st_mode);
  info.readable = access(path.c_str(), R_OK) == 0;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  return info;
}

// A name as the summary shows it: in double quotes, with '"' and '\' escaped.
std::string Quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The routine, its entries, the lines its window holds around the current
// one, and the names of a record's fields: the header line's names, or the
// JSON keys for JSON Lines.
std::string Summary(const Program& prog, const Settings& s) {
  const int64_t n = prog.RecCount();
  std::string line = "routine " + s.RoutineName + ": " + std::to_string(n) +
                     (n == 1 ? " entry, " : " entries, ") +
                     std::to_string(prog.MaxAhead) + " lines ahead, " +
                     std::to_string(prog.MaxBehind) + " lines behind; ";
  RecordLayout layout(prog);
  const bool json = s.OutputFormat == kJsonLinesFormat;
  const RecordLayout::Record& r = json ? layout.Keyed(0, n - 1)
                                       : layout.Of(0, n - 1);
  // The fields up to the first that no entry gives (the end of the
  // routine's fields), as the header line and the records take them; a
  // record without any still has one empty field.
  size_t fields = 0;
  while (fields < r.fields.size() &&
         r.fields[fields].kind != RecordLayout::Kind::kNone) {
    ++fields;
  }
  if (json) {
    line += "JSON keys:";
    for (size_t k = 0; k < std::max<size_t>(fields, 1); ++k) {
      line += " " + Quoted(r.keys[k]);
    }
  } else if (fields == 0) {
    line += "no fields";
  } else {
    line += prog.HeaderFlag ? "header:" : "no names (no header line):";
    for (size_t k = 0; k < fields; ++k) line += " " + Quoted(r.names[k]);
  }
  // Whether a large log is scanned in parts (--jobs), and why not.
  const SplitRule split = SplitRuleOf(prog);
  line += split.splittable ? "; scans in parts"
                           : "; one scan only (" + split.why + ")";
  return line + "\n";
}

std::string Show(const Finding& f) {
  if (f.file.empty()) return "lorvex: warning: " + f.text + "\n";
  return f.file + ":" + std::to_string(f.line) + ": warning: " + f.text + "\n";
}

void Append(std::vector<Finding>& to, std::vector<Finding> from) {
  for (Finding& f : from) to.push_back(std::move(f));
}

}  // namespace

int CheckRoutine(const CmdLine& cl,
                 const std::vector<std::string>& config_dirs) {
  Loaded loaded;
  LoadTrace trace;
  const std::optional<std::string> error =
      LoadRoutine(cl, config_dirs, loaded, &trace);
  const Settings& s = loaded.settings;

  const std::vector<std::string> inputs =
      InputFiles(loaded.config_path,
                 trace.routine_opened ? trace.routine_path : std::string(),
                 error ? Program() : loaded.prog);
  std::vector<Finding> findings = CheckRunFiles(s, inputs, Probe);
  if (loaded.config_opened) {
    Append(findings, CheckConfig(trace, loaded.config_path, cl.typed_switches,
                                 s.RoutineName, cl.routines_file.empty()));
  }
  if (trace.header_line != 0) {
    std::vector<Finding> lines = CheckRoutineLines(trace, s.RoutineName);
    if (!error) {
      Append(lines, CheckEntries(loaded.prog, trace, [](std::string_view name) {
               const FileInfo f = Probe(LookupPath(name));
               return f.exists && !f.directory && f.readable;
             }));
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Finding& a, const Finding& b) {
                       return a.line < b.line;
                     });
    Append(findings, std::move(lines));
  }

  std::string text;
  for (const Finding& f : findings) text += Show(f);
  text += error ? *error : Summary(loaded.prog, s);
  (void)WriteAll(kStderr, text.data(), text.size());
  return error || !findings.empty() ? kExitFailure : kExitOk;
}

}  // namespace lorvex
