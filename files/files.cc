#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/text.h"
#include "files/fdio.h"

namespace lorvex {
namespace {

namespace fs = std::filesystem;

// True when a directory entry of that name exists (a dangling link counts:
// the open then fails with the usual message).
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(a[i]) != UpperByte(b[i])) return false;
  }
  return true;
}

// The first entry of dir, in byte order, whose name equals want without
// regard to case; empty when there is none or dir cannot be listed.
std::string MatchInDir(const std::string& dir, std::string_view want) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  std::string best;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, want) && (best.empty() || entry < best)) {
      best = std::move(entry);
    }
  }
  return best;
}

}  // namespace

bool EntryExists(const std::string& path) { return Exists(path); }

std::string ResolveName(std::string_view name) {
  std::string mended(name);
  for (char& c : mended) {
    if (c == '\\') c = '/';
  }
  // A name with a NUL byte names no file; the open reports it.
  if (mended.empty() || mended.find('\0') != std::string::npos ||
      Exists(mended)) {
    return mended;
  }
  std::string out;
  size_t pos = 0;
  if (mended[0] == '/') {
    out = "/";
    pos = 1;
  }
  while (true) {
    size_t slash = mended.find('/', pos);
    size_t end = slash == std::string::npos ? mended.size() : slash;
    std::string comp = mended.substr(pos, end - pos);
    if (!comp.empty() && comp != "." && comp != ".." && !Exists(out + comp)) {
      std::string match = MatchInDir(out.empty() ? "." : out, comp);
      if (match.empty()) return mended;
      comp = std::move(match);
    }
    out += comp;
    if (slash == std::string::npos) break;
    out += '/';
    pos = slash + 1;
  }
  return out;
}

std::optional<std::string> ReadFileUpTo(const std::string& path,
                                        size_t max_bytes) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
      (S_ISREG(st.st_mode) && static_cast<uintmax_t>(st.st_size) > max_bytes)) {
    close(fd);
    return std::nullopt;
  }
  std::string data;
  // A regular file's bytes are read into room of their size, so a large
  // file costs its size once, not the doubling growth of the text.
  if (S_ISREG(st.st_mode)) data.reserve(static_cast<size_t>(st.st_size) + 1);
  char buf[65536];
  while (true) {
    long n = ReadSome(fd, buf, sizeof buf);
    // A device or pipe may go on for ever: past the limit it fails too.
    if (n < 0 || static_cast<size_t>(n) > max_bytes - data.size()) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return data;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  return ReadFileUpTo(path, kMaxFileBytes);
}

void CleanTextFile(std::string& bytes) {
  constexpr char kCtrlZ = 26;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  size_t end = bytes.find(kCtrlZ);
  if (end != std::string::npos) bytes.resize(end);
  size_t out = bytes.find('\0');
  if (out == std::string::npos) return;
  for (size_t in = out; in < bytes.size(); ++in) {
    if (bytes[in] != '\0') bytes[out++] = bytes[in];
  }
  bytes.resize(out);
}

std::optional<std::string> ReadTextFile(const std::string& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (bytes) CleanTextFile(*bytes);
  return bytes;
}

}  // namespace lorvex
