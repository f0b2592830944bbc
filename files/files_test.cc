/*
 * Checks name resolution, bounded reading and text cleaning against real files and in-memory
 * strings. Tests that touch the disk build a small tree in their own temporary directory, first
 * asserting that it was made, and compare full paths or bytes with what was written. The cleaning
 * rules run on plain strings in tables, and one last pass through a file shows that reading and
 * cleaning work together.
 */
#include "files/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace lorvex {
namespace {

namespace fs = std::filesystem;

// A temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string.
    // On failure path_ stays empty, which is why tests assert on it before writing.
    std::string tmpl =
        (fs::temp_directory_path() / "lorvex-files-XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  void Write(const std::string& rel, const std::string& text) const {
    fs::path p = fs::path(path_) / rel;
    fs::create_directories(p.parent_path());
    // The unnamed stream is flushed and closed at the end of this statement, so a read that
    // follows sees the whole content. Binary mode keeps "\r\n" and Ctrl-Z as given.
    std::ofstream(p, std::ios::binary) << text;
  }

 private:
  std::string path_;
};

TEST(ResolveName, SeparatorsAndCase) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  dir.Write("Sub/Routines.Ini", "r");
  dir.Write("Sub/Deep/LKUP.csv", "k");
  dir.Write("lorvex.ini", "i");
  // B.txt and b.TXT both match b.txt without case; 'B' (0x42) sorts before 'b' (0x62), so B.txt
  // wins. The .bak file shows that a longer name sharing the prefix is no match.
  dir.Write("pick/B.txt", "1");
  dir.Write("pick/b.TXT", "2");
  dir.Write("pick/b.txt.bak", "3");
  const std::string d = dir.path() + "/";
  struct {
    std::string name;
    std::string want;
  } cases[] = {
      {d + "Sub/Routines.Ini", d + "Sub/Routines.Ini"},
      {d + "Sub\\Routines.Ini", d + "Sub/Routines.Ini"},
      {d + "sub\\routines.ini", d + "Sub/Routines.Ini"},
      {d + "SUB/deep\\lkup.CSV", d + "Sub/Deep/LKUP.csv"},
      {d + "Lorvex.Ini", d + "lorvex.ini"},
      // The first match in byte order.
      {d + "pick/b.txt", d + "pick/B.txt"},
      // Nothing matches: the name as written, separators mended.
      {d + "sub\\nothing.ini", d + "sub/nothing.ini"},
      {d + "none\\Routines.Ini", d + "none/Routines.Ini"},
      {d + "Sub/Routines.Ini/x", d + "Sub/Routines.Ini/x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveName(c.name), c.want) << "name: " << c.name;
  }
}

TEST(ResolveName, RelativeNames) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  dir.Write("Sub/Routines.Ini", "r");
  std::error_code ec;
  fs::path old = fs::current_path(ec);
  ASSERT_FALSE(ec);
  // The working directory belongs to the whole process, so it is put back below before dir is
  // removed. The checks in between are EXPECTs, which do not return early and skip that step.
  fs::current_path(dir.path());
  EXPECT_EQ(ResolveName("sub\\routines.ini"), "Sub/Routines.Ini");
  EXPECT_EQ(ResolveName("./SUB/ROUTINES.INI"), "./Sub/Routines.Ini");
  EXPECT_EQ(ResolveName("Sub/../sub/x"), "Sub/../sub/x");
  fs::current_path(old);
}

TEST(ReadWholeFile, BytesAsStored) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The explicit length 10 carries the embedded NUL, where a plain literal would end after
  // "a\r\nb".
  const std::string bytes("a\r\nb\0c\rd\x1A\xFF", 10);
  dir.Write("f.bin", bytes);
  dir.Write("empty", "");
  fs::create_directories(dir.path() + "/dir");
  EXPECT_EQ(ReadWholeFile(dir.path() + "/f.bin"), bytes);
  EXPECT_EQ(ReadWholeFile(dir.path() + "/empty"), "");
  EXPECT_EQ(ReadWholeFile(dir.path() + "/missing"), std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir.path() + "/dir"), std::nullopt);
  EXPECT_EQ(ReadWholeFile(""), std::nullopt);
  // Length 8 keeps the NUL and the x after it in the path. Cut at the NUL, it would name the
  // existing f.bin, so nullopt proves that the path is not shortened.
  EXPECT_EQ(ReadWholeFile(dir.path() + std::string("/f.bin\0x", 8)),
            std::nullopt);
}

TEST(CleanTextFile, ByteOrderMarkSkipped) {
  using namespace std::string_literals;
  // Literals are split before an "a" because a hex escape would take it as another digit; the s
  // suffix keeps embedded NULs.
  struct {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"\xEF\xBB\xBF[OPTIONS]\r\n", "[OPTIONS]\r\n"},
      {"\xEF\xBB\xBF", ""},
      // Only the file's first three bytes are a mark, before NULs go.
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},
      {"\xEF\xBB\xBF\0a"s, "a"},
      {"\0\xEF\xBB\xBF"
       "a"s,
       "\xEF\xBB\xBF"
       "a"},
      {"\xEF\0\xBB\xBF"
       "a"s,
       "\xEF\xBB\xBF"
       "a"},
      {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"\xEF\xBB\x1A\xBF", "\xEF\xBB"},
  };
  for (auto& c : cases) {
    // Cleaning works in place, so a copy leaves c.bytes intact for the failure message.
    std::string text = c.bytes;
    CleanTextFile(text);
    EXPECT_EQ(text, c.want) << testing::PrintToString(c.bytes);
  }
}

TEST(CleanTextFile, NulDroppedCtrlZEnds) {
  using namespace std::string_literals;
  struct {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"LI\0NE\r\n"s, "LINE\r\n"},
      {"\0\0a\0\0"s, "a"},
      {"a\r\nb\x1A"
       "c\r\nd\r\n",
       "a\r\nb"},
      {"a\r\n\x1A", "a\r\n"},
      {"\x1A"
       "a",
       ""},
      {"a\0\x1A\0b"s, "a"},
      {"no change\r\n\xFF", "no change\r\n\xFF"},
      {"", ""},
  };
  for (auto& c : cases) {
    std::string text = c.bytes;
    CleanTextFile(text);
    EXPECT_EQ(text, c.want) << testing::PrintToString(c.bytes);
  }
}

TEST(ReadTextFile, ReadsCleaned) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  // The 18 bytes include the literal's closing NUL, which lies past the Ctrl-Z and is cut with
  // "rest".
  dir.Write("f.ini", std::string("[OPT\0IONS]\r\n\x1Arest", 18));
  EXPECT_EQ(ReadTextFile(dir.path() + "/f.ini"), "[OPTIONS]\r\n");
  EXPECT_EQ(ReadTextFile(dir.path() + "/missing"), std::nullopt);
}

// A file past the limit, and a device that never ends, read as unreadable
// instead of growing without bound.
TEST(ReadWholeFile, LongerThanTheLimitFails) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  dir.Write("ten", "0123456789");
  // The limit is inclusive: ten bytes pass at 10 and fail at 9.
  EXPECT_EQ(ReadFileUpTo(dir.path() + "/ten", 10), "0123456789");
  EXPECT_EQ(ReadFileUpTo(dir.path() + "/ten", 9), std::nullopt);
  EXPECT_EQ(ReadFileUpTo("/dev/zero", 100000), std::nullopt);
  EXPECT_EQ(ReadFileUpTo("/dev/null", 0), "");
}

}  // namespace
}  // namespace lorvex
