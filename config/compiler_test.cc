#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/text.h"
#include "config/config.h"
#include "model/program.h"

namespace lorvex {
namespace {

// One line per entry: the mnemonic, then each operand by its kind: "_" for an
// unused one, the number, a text in brackets, or "-" for an absent optional
// text. A last line gives the window measures, HeaderFlag and the pool size.
std::string Dump(const Program& p) {
  std::ostringstream out;
  for (int64_t i = 0; i < p.RecCount(); ++i) {
    const Mnemonic* m = MnemonicOf(p.Func(i));
    if (m == nullptr) {
      out << "?\n";
      continue;
    }
    out << m->name;
    for (int k = 1; k <= 4; ++k) {
      int32_t v = p.Op(i, k);
      switch (m->ops[k - 1]) {
        case OpKind::Unused:
          out << (v == -1 ? " _" : " !unused");
          break;
        case OpKind::Number:
          out << ' ' << v;
          break;
        case OpKind::Text:
        case OpKind::OptText:
          if (v < 0) {
            out << " -";
          } else {
            out << " [" << p.ParamStr.at(v) << ']';
          }
          break;
      }
    }
    out << '\n';
  }
  out << "ahead=" << p.MaxAhead << " behind=" << p.MaxBehind
      << " top=" << p.WinTop << " header=" << p.HeaderFlag
      << " texts=" << p.ParamStr.size();
  return out.str();
}

Program Compile(const std::string& text) {
  LineSource src(text);
  return CompileRoutine(src);
}

constexpr const char* kEmpty = "ahead=0 behind=0 top=2 header=0 texts=";

TEST(CompileRoutine, RoutineTextToDump) {
  const std::string e0 = std::string(kEmpty) + "0";
  const std::string e1 = std::string(kEmpty) + "1";
  const std::string e2 = std::string(kEmpty) + "2";
  struct {
    std::string routine;
    std::string dump;
  } cases[] = {
      // The mnemonic is upper-cased; operand texts keep their case.
      {"find,Hit,2\n\n", "FIND [Hit] 2 _ -\n" + e1},
      // A blank before or after the mnemonic makes it unknown; the next
      // command takes the index.
      {" FIND,a\nFIND ,b\nLINE,c\n\n", "LINE [c] _ _ -\n" + e1},
      {"HOME \nHOME\n\n", "HOME _ _ _ _\n" + e0},
      {"FINDX,a\nFIN,a\n\n", e0},
      // Quotes keep commas; unquoted blanks are part of the token.
      {"FIND,'a,b',2\n\n", "FIND [a,b] 2 _ -\n" + e1},
      {"FIND,\"a,'b\",2\n\n", "FIND [a,'b] 2 _ -\n" + e1},
      {"FIND, abc\nFIND,' abc'\n\n",
       "FIND [ abc] 0 _ -\nFIND [ abc] 0 _ -\n" + e2},
      {"FIND,Hit\n\n", "FIND [Hit] 0 _ -\n" + e1},
      {"FIND\n\n", "FIND [] 0 _ -\n" + e1},
      // Op3 of FIND is unused, so the third token is the field name.
      {"FIND,Hit,2,Hits\n\n",
       "FIND [Hit] 2 _ [Hits]\nahead=0 behind=0 top=2 header=1 texts=2"},
      // An empty text takes a pool slot; a missing name does not.
      {"LINE,\n\n", "LINE [] _ _ -\n" + e1},
      {"LINE,,Name\nLINE,x\n\n",
       "LINE [] _ _ [Name]\nLINE [x] _ _ -\n"
       "ahead=0 behind=0 top=2 header=1 texts=3"},
      // An empty quoted name counts as absent.
      {"LINE,a,''\nLINE,b,\"\"\n\n", "LINE [a] _ _ -\nLINE [b] _ _ -\n" + e2},
      {"OPTS,/O,4\n\n", "OPTS [/O] _ [4] _\n" + e2},
      {"AFTR,a,b,Name\n\n",
       "AFTR _ [a] [b] [Name]\nahead=0 behind=0 top=2 header=1 texts=3"},
      {"DATE,'%d'\nDATE\n\n",
       "DATE [%d] _ _ _\nDATE - _ _ _\nahead=0 behind=0 top=2 header=1 "
       "texts=1"},
      // Halves round to even.
      {"MSTR,3.5,2.5,F\n\n",
       "MSTR _ 4 2 [F]\nahead=0 behind=0 top=2 header=1 texts=1"},
      {"HOME,junk ; not a comment\n\n", "HOME _ _ _ _\n" + e0},
      // Window effects.
      {"NEXT,-4,a,b\n\n",
       "NEXT -4 [a] [b] -\nahead=4 behind=0 top=6 "
       "header=0 texts=2"},
      {"XIST,x,-2,3\n\n",
       "XIST [x] -2 3 -\nahead=3 behind=2 top=7 header=0 texts=1"},
      {"LINC\nPREV,3,a,b\n\n",
       "LINC _ _ _ _\nPREV 3 [a] [b] -\nahead=1 behind=3 top=6 header=0 "
       "texts=2"},
      {"ONGO,5\n\n", "ONGO 5 _ _ _\n" + e0},
      {"ONGO,-5\nLDEC\n\n",
       "ONGO -5 _ _ _\nLDEC _ _ _ _\nahead=0 behind=5 top=7 header=0 texts=0"},
      {"PREV,2,a,b\nPREV,-1,a,b\n\n",
       "PREV 2 [a] [b] -\nPREV -1 [a] [b] -\nahead=0 behind=2 top=4 header=0 "
       "texts=4"},
      // Number operands saturate at the 16-bit range.
      {"NEXT,99999,a,b\n\n",
       "NEXT 32767 [a] [b] -\nahead=32767 behind=0 top=32769 header=0 "
       "texts=2"},
      {"PREV,-40000,a,b\nXIST,x,-32768,1e9\n\n",
       "PREV -32768 [a] [b] -\nXIST [x] -32768 32767 -\nahead=32767 "
       "behind=32768 top=65537 header=0 texts=3"},
      // The routine ends at a blank line, a spaces-only line or a header.
      {"\nFIND,a\n\n", e0},
      {"   \nFIND,a\n\n", e0},
      {"FIND,a\n   \nLINE,b\n\n", "FIND [a] 0 _ -\n" + e1},
      {"FIND,a\n[NEXT]\nLINE,b\n\n", "FIND [a] 0 _ -\n" + e1},
      {"FIND,a\n  [NEXT]\nLINE,b\n\n", "FIND [a] 0 _ -\n" + e1},
      // Comments between commands are skipped; a blank line still ends.
      {";c\nFIND,a\n;c\n  ;c\nLINE,b\n\n",
       "FIND [a] 0 _ -\nLINE [b] _ _ -\n" + e2},
      {";c\n\nFIND,a\n\n", e0},
      // A tab line is no blank line: an unknown command, the routine goes on.
      {"FIND,a\n\t\nLINE,b\n\n", "FIND [a] 0 _ -\nLINE [b] _ _ -\n" + e2},
      // The file's last line is never compiled.
      {"FIND,a\nLINE,b", "FIND [a] 0 _ -\n" + e1},
      {"FIND,a\nLINE,b\n", "FIND [a] 0 _ -\n" + e1},
      {"FIND,a\nLINE,b\n\n", "FIND [a] 0 _ -\nLINE [b] _ _ -\n" + e2},
      {"FIND,a\n;last", "FIND [a] 0 _ -\n" + e1},
      {"", e0},
      // Every line end serves.
      {"FIND,a\rLINE,b\r\nHOME\n\r\n",
       "FIND [a] 0 _ -\nLINE [b] _ _ -\nHOME _ _ _ _\n" + e2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Dump(Compile(c.routine)), c.dump) << "routine: " << c.routine;
  }
}

TEST(CompileRoutine, UpperTextsBesideTexts) {
  Program p = Compile("EACH,aBc,x\xE9y,'Mixed Case',Name\n\n");
  ASSERT_EQ(p.ParamStr.size(), p.ParamUpper.size());
  EXPECT_EQ(p.UpperText(0, 1), "ABC");
  EXPECT_EQ(p.UpperText(0, 2), "X\xE9Y");  // a-z only
  EXPECT_EQ(p.UpperText(0, 3), "MIXED CASE");
  EXPECT_EQ(p.Text(0, 3), "Mixed Case");
  EXPECT_EQ(p.Text(0, 4), "Name");
}

TEST(CompileRoutine, NoLimitOnEntriesOrTexts) {
  std::string routine;
  for (int i = 0; i < 1000; ++i) {
    routine += "EACH,k" + std::to_string(i) + ",s,e,F" + std::to_string(i) +
               "\nLINE,l" + std::to_string(i) + "\n";
  }
  routine += "\n";
  Program p = Compile(routine);
  ASSERT_EQ(p.RecCount(), 2000);
  ASSERT_EQ(p.ParamStr.size(), 5000u);
  EXPECT_EQ(p.Func(1998), FuncNum::Each);
  EXPECT_EQ(p.Text(1998, 1), "k999");
  EXPECT_EQ(p.Text(1998, 4), "F999");
  EXPECT_EQ(p.Text(1999, 1), "l999");
  EXPECT_EQ(p.UpperText(1999, 1), "L999");
  EXPECT_TRUE(p.HeaderFlag);
}

}  // namespace
}  // namespace lorvex
