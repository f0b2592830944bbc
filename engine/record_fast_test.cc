// CSV records of plain captures are written straight from the captures; the
// bytes must be those of formatting each field on its own.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_testing.h"
#include "engine/record.h"

namespace lorvex {
namespace {

using testing::Build;
using testing::E;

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

}  // namespace
}  // namespace lorvex
