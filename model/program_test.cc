/*
 * Checks the command table against its lookups and against hand-written lists of names. The lists
 * restate the facts bits, so changing a row's bits means changing the matching set here too.
 */
#include "model/program.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lorvex {
namespace {

TEST(Mnemonics, LookupBothWays) {
  for (const Mnemonic& m : kMnemonics) {
    // Comparing addresses also proves names and codes unique: the scan returns the first match, so
    // a duplicate would yield the earlier row.
    EXPECT_EQ(FindMnemonic(m.name), &m) << m.name;
    EXPECT_EQ(MnemonicOf(m.code), &m) << m.name;
  }
  EXPECT_EQ(FindMnemonic("find"), nullptr);  // callers upper-case first
  EXPECT_EQ(FindMnemonic("FIND "), nullptr);
  EXPECT_EQ(FindMnemonic(""), nullptr);
  EXPECT_EQ(MnemonicOf(FuncNum::None), nullptr);
  EXPECT_EQ(MnemonicOf(static_cast<FuncNum>(0x101)), nullptr);
  for (const Mnemonic& m : kMnemonics) {
    EXPECT_EQ(&CommandOf(m.code), &m) << m.name;
  }
  // 0x101 and 0x40E are gaps inside the code span, 0x410 is the first code past it, and -1 turns
  // into 0xFFFF as uint16_t.
  for (const int code : {0, 0x101, 0x40E, 0x410, 0x7FFF, -1}) {
    EXPECT_EQ(CommandOf(static_cast<FuncNum>(code)).facts, 0) << code;
  }
}

// The facts a few readers rely on, named by the commands that have them.
TEST(Mnemonics, Facts) {
  struct Row {
    uint16_t fact;
    std::set<std::string> names;
  } rows[] = {
      {fact::kCapture,
       {"LINE", "LAST", "SKIP", "FIND", "EACH", "BFOR", "UPTO", "FROM", "NEXT",
        "PREV", "ONUP"}},
      {fact::kTruth, {"XIST", "ONST", "NOST"}},
      {fact::kDecidesOn,
       {"LINE", "LAST", "SKIP", "FIND", "EACH", "BFOR", "UPTO", "FROM", "NEXT",
        "PREV", "ONUP", "XIST", "ONST", "NOST", "TRUE"}},
      {fact::kDecidesNo,
       {"LINE", "LAST", "SKIP", "FIND", "EACH", "BFOR", "UPTO", "FROM", "NEXT",
        "PREV", "ONUP", "XIST", "ONST", "NOST", "FALS"}},
      {fact::kReadsWindow, {"NEXT", "PREV", "XIST"}},
      {fact::kConverts, {"DATE", "LKUP", "SLCT", "VALU"}},
      {fact::kGroup, {"APND", "FRST"}},
      {fact::kFormats,
       {"APND", "FRST", "IGNR", "DATE", "LKUP", "SLCT", "VALU"}},
      {fact::kSetsEachRun,
       {"FROM", "UPTO", "AFTR", "BFOR", "MSTR", "NEXT", "PREV", "XIST", "ONUP",
        "TRUE", "FALS", "ONST", "NOST", "CONC"}},
  };
  for (const Row& r : rows) {
    for (const Mnemonic& m : kMnemonics) {
      // Equality fails both ways, for a listed command lacking the bit and for an unlisted one
      // having it.
      EXPECT_EQ(m.Has(r.fact), r.names.count(std::string(m.name)) == 1)
          << m.name << " fact " << r.fact;
    }
  }
  // Marker operands are texts.
  for (const Mnemonic& m : kMnemonics) {
    for (int k = 0; k < 4; ++k) {
      // Bit k stands for ops[k]: AFTR's 2 | 4 selects ops[1] and ops[2], both texts.
      if (m.markers & (1 << k)) {
        EXPECT_NE(m.ops[static_cast<size_t>(k)], OpKind::Number) << m.name;
        EXPECT_NE(m.ops[static_cast<size_t>(k)], OpKind::Unused) << m.name;
      }
    }
  }
}

TEST(Mnemonics, FieldCommands) {
  // Differs from the kCapture set: FIND and SKIP capture without giving a field, while AFTR and
  // MSTR give a field without kCapture.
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
