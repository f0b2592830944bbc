#include "model/program.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lorvex {
namespace {

TEST(Mnemonics, LookupBothWays) {
  for (const Mnemonic& m : kMnemonics) {
    EXPECT_EQ(FindMnemonic(m.name), &m) << m.name;
    EXPECT_EQ(MnemonicOf(m.code), &m) << m.name;
  }
  EXPECT_EQ(FindMnemonic("find"), nullptr);  // callers upper-case first
  EXPECT_EQ(FindMnemonic("FIND "), nullptr);
  EXPECT_EQ(FindMnemonic(""), nullptr);
  EXPECT_EQ(MnemonicOf(FuncNum::None), nullptr);
  EXPECT_EQ(MnemonicOf(static_cast<FuncNum>(0x101)), nullptr);
}

TEST(Mnemonics, FieldCommands) {
  const std::set<std::string> fields = {
      "AFTR", "BFOR", "EACH", "FROM", "LAST", "LINE", "MSTR", "NEXT",
      "PREV", "UPTO", "XIST", "ONUP", "FALS", "TRUE", "ONST", "NOST"};
  for (const Mnemonic& m : kMnemonics) {
    EXPECT_EQ(IsFieldCommand(m.code), fields.count(std::string(m.name)) == 1)
        << m.name;
  }
  EXPECT_FALSE(IsFieldCommand(FuncNum::None));
}

}  // namespace
}  // namespace lorvex
