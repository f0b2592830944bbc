// CSV records of plain captures are written straight from the captures; the
// bytes must be those of formatting each field on its own.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "engine/engine_testing.h"
#include "engine/record.h"

namespace lorvex {
namespace {

using testing::Build;
using testing::E;

// The records of prog over log under each quote mark are the same through
// the fast path as through formatting each field: an encoding of 2 changes
// no text but turns the fast path off.
void ExpectSameAsFormatting(const Program& prog, const std::string& log,
                            std::initializer_list<const char*> quotes) {
  for (const char* quote : quotes) {
    Settings settings;
    settings.QuoteMark = quote;
    Settings slow = settings;
    slow.EncodeFormat = 2;
    EXPECT_EQ(testing::Run(prog, settings, log), testing::Run(prog, slow, log))
        << quote;
  }
}

TEST(CsvFastPathTest, SameBytesAsFieldFormatting) {
  // LINE, a FRST of two captures and an APND of two, then FEND.
  const Program prog = Build({{FuncNum::Find, {"=", 1}},
                              {FuncNum::Line, {"", -1, -1, "L"}},
                              {FuncNum::Frst, {2, -1, -1, "F"}},
                              {FuncNum::Aftr, {-1, "a=", "|"}},
                              {FuncNum::Aftr, {-1, "b=", "|"}},
                              {FuncNum::Apnd, {2}},
                              {FuncNum::Aftr, {-1, "a=", "|"}},
                              {FuncNum::Aftr, {-1, "b=", "|"}},
                              {FuncNum::Fend}});
  const std::string lines[] = {
      "a= x |b=y|", "b= \"q\" |", "a=1,2|b=3|", "= none", "a=\r|", "a=  |b= z|",
  };
  for (const std::string& line : lines) {
    Settings settings;
    const std::string got = testing::Run(prog, settings, line + "\n");
    // The same record through the general path: an encoding of 2 changes no
    // text but turns the fast path off.
    Settings slow = settings;
    slow.EncodeFormat = 2;
    EXPECT_EQ(got, testing::Run(prog, slow, line + "\n")) << line;
  }
}

TEST(CsvFastPathTest, HugeFieldWrittenWhole) {
  const Program prog = Build({{FuncNum::Find, {"!", 1}},
                              {FuncNum::Home},
                              {FuncNum::Lnrt, {-1}},
                              {FuncNum::From, {-1, "<", ">", "A"}},
                              {FuncNum::Frst, {1, -1, -1, "B"}},
                              {FuncNum::From, {-1, ">", "!"}},
                              {FuncNum::Fend}});
  Settings settings;
  for (size_t size : {size_t{5}, size_t{3} << 20}) {
    const std::string big(size, 'x');
    EXPECT_TRUE(testing::Run(prog, settings, "<" + big + ">y!\n") ==
                big + ",y\r\n")
        << size;
    // A huge field that needs quotes takes the usual way.
    EXPECT_TRUE(testing::Run(prog, settings, "<" + big + ",>y!\n") ==
                "\"" + big + ",\",y\r\n")
        << size;
  }
}

// LKUP, SLCT and VALU fields are kept by their input: many distinct keys
// (more than the slots), keys that differ only in case or in one byte, long
// keys, keys and fields about as long as a slot holds, and keys that need
// quoting under one quote mark and not the other give the same bytes as
// formatting every field anew.
TEST(CsvFastPathTest, ConvertedFieldsKeptByInput) {
  const Program prog = Build({{FuncNum::Find, {"=", 1}},
                              {FuncNum::Home},
                              {FuncNum::Lnrt, {-1}},
                              {FuncNum::Lkup, {2, 1, "none.csv", "K"}},
                              {FuncNum::From, {-1, "=", "|"}},
                              {FuncNum::Slct, {7, "other", "k1;K22;x\"y;k3"}},
                              {FuncNum::Conc, {"2"}},
                              {FuncNum::Valu, {0, "C"}},
                              {FuncNum::Upto, {-1, -1, "!"}},
                              {FuncNum::Fend}});
  std::string log;
  for (int n = 0; n < 3000; ++n) {
    const int k = (n * 7919) % 700;
    std::string key = "k" + std::to_string(k % 40);
    if (k % 3 == 0) key[0] = 'K';
    if (k % 11 == 0) key += std::string(70, 'z');
    // Around the longest input and field a slot keeps (30 and 32 bytes):
    // quotes make a field longer than its input.
    if (k % 7 == 0) key = std::string(28 + k % 6, 'q') + std::to_string(k % 4);
    if (k % 5 == 0) key = "\"" + std::string(25 + k / 5 % 5, 'r') + "1";
    if (k % 13 == 0) key = "x\"y";
    log += "=" + key + "|" + std::to_string(k) + "!\n";
  }
  ExpectSameAsFormatting(prog, log, {"\"", "'"});
}

// Each DATE entry reads with its own pattern and remembers its own last
// text: two entries on texts in a row that differ in one byte or in size,
// and a quote mark that a date holds, give the bytes of reading each field
// anew.
TEST(CsvFastPathTest, DatesReadPerEntry) {
  const Program prog = Build({{FuncNum::Find, {"=", 1}},
                              {FuncNum::Home},
                              {FuncNum::Lnrt, {-1}},
                              {FuncNum::Date, {"H2:N2:S2", -1, -1, "T"}},
                              {FuncNum::From, {-1, "=", "|"}},
                              {FuncNum::Date, {"D2.M2.Y2", -1, -1, "D"}},
                              {FuncNum::Upto, {-1, -1, "!"}},
                              {FuncNum::Fend}});
  std::string log;
  for (int n = 0; n < 400; ++n) {
    const int s = (n * 37) % 61;
    log += "=1" + std::to_string(n % 3) + ":0" + std::to_string(n % 7) + ":" +
           std::to_string(s) + "|" + std::to_string(1 + n % 28) + ".0" +
           std::to_string(1 + n % 9) + "." + std::to_string(n % 100) + "!\n";
    if (n % 5 == 0) log += "=" + std::to_string(s) + "|" + "x!\n";
  }
  ExpectSameAsFormatting(prog, log, {"\"", ":", "0", "/"});
}

}  // namespace
}  // namespace lorvex
