// Finding and reading the program's own files: routine files, lookup files
// and Lorvex.Ini. A backslash in a name counts as a directory separator;
// when the name as written does not exist, each path component is matched
// without regard to case (first match in byte order).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/settings.h"

namespace lorvex {

// The path to open for name: the name itself when it exists, else the
// case-insensitive match, else the name as written (with separators mended).
std::string ResolveName(std::string_view name);

// True when a directory entry of that name exists (of any kind; a dangling
// link counts).
bool EntryExists(const std::string& path);

// The whole content of the file at path, or nullopt when it cannot be opened
// or read, or holds more than max_bytes bytes (path is used as given).
std::optional<std::string> ReadFileUpTo(const std::string& path,
                                        size_t max_bytes);

// ReadFileUpTo with kMaxFileBytes.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Makes the bytes of a configuration, routine or lookup file the text its
// lines are read from: a UTF-8 byte-order mark as the first three bytes is
// skipped; then, as the source is read in text mode, NUL bytes are dropped
// and a Ctrl-Z ends the text.
void CleanTextFile(std::string& bytes);

// ReadWholeFile, then CleanTextFile: how Lorvex.Ini, routine files and
// lookup files are read.
std::optional<std::string> ReadTextFile(const std::string& path);

}  // namespace lorvex
