/*
 * Checks how an OPTS entry changes the settings. Each case builds a routine of a single entry,
 * applies it to a copy of some starting settings and looks at the result. The table test compares
 * whole settings records as text, while the later tests follow single fields through a chain of
 * changes and through an entry that has no value.
 */
#include "engine/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/engine_testing.h"

namespace lorvex {
namespace {

using testing::Build;
using testing::E;

// The settings after one OPTS entry with this name and value.
Settings Apply(const char* name, const char* value, Settings s = {}) {
  // The value has to be the third operand, where ApplyOpts reads it; -1 fills the second. The
  // settings come in by value, so the caller's record stays as it was.
  Program prog = Build({E{FuncNum::Opts, {name, -1, value}}});
  ApplyOpts(prog, 0, s);
  return s;
}

// Every field of the settings record as text, to see which one changed.
std::string Dump(const Settings& s) {
  // The texts stand in brackets so that an empty or blank one still shows in a failure message.
  // Fields that no option sets are included too, which exposes a stray write.
  return std::to_string(s.CaseSensitive) + " " +
         std::to_string(s.IgnoreBlankLines) + " " +
         std::to_string(s.OutputFormat) + " " +
         std::to_string(s.EncodeFormat) + " " +
         std::to_string(s.MaxFieldSize) + " [" + s.LineTerminator + "] [" +
         s.FieldSeparator + "] [" + s.QuoteMark + "] [" + s.WhiteSpace +
         "] [" + s.XistFalseText + "] [" + s.XistTrueText + "] " +
         std::to_string(s.FieldHeaders) + " " +
         std::to_string(s.ReadLineType) + " " + s.RoutineName + " " +
         s.SourceFile + " " + s.OutputFile;
}

// Each row gives a name, a value, the starting settings and the one change expected. The rows
// cover lower-case names, clamping ("99999" becomes 32767), text that is no number ("x" becomes 0)
// and names that must leave everything alone.
TEST(ApplyOptsTest, EveryName) {
  Settings csv;
  Settings fixed;
  // Any format other than 0 turns the CSV rule off, so the same "/T" value "\\n" is kept here but
  // becomes "\r\n" when starting from csv.
  fixed.OutputFormat = 1;
  struct {
    const char* name;
    const char* value;
    // A reference, so csv and fixed must stay unchanged while the table is in use.
    const Settings& before;
    std::function<void(Settings&)> change;
  } cases[] = {
      {"/C", "1", csv, [](Settings& s) { s.CaseSensitive = 1; }},
      {"/c", "1", csv, [](Settings& s) { s.CaseSensitive = 1; }},
      {"/C", "99999", csv, [](Settings& s) { s.CaseSensitive = 32767; }},
      {"/I", "0", csv, [](Settings& s) { s.IgnoreBlankLines = 0; }},
      {"/I", "5", fixed, [](Settings& s) { s.IgnoreBlankLines = -1; }},
      {"/i", "", csv, [](Settings& s) { s.IgnoreBlankLines = 0; }},
      {"/O", "7", csv, [](Settings& s) { s.OutputFormat = 7; }},
      {"/O", "-2", csv, [](Settings& s) { s.OutputFormat = -2; }},
      {"/E", "1", csv, [](Settings& s) { s.EncodeFormat = 1; }},
      {"/L", "12", csv, [](Settings& s) { s.MaxFieldSize = 12; }},
      {"/L", "x", fixed, [](Settings& s) { s.MaxFieldSize = 0; }},
      {"/T", "\\n", fixed, [](Settings& s) { s.LineTerminator = "\n"; }},
      {"/T", "", fixed, [](Settings& s) { s.LineTerminator = "\r\n"; }},
      {"/T", "\\n", csv, [](Settings& s) { s.LineTerminator = "\r\n"; }},
      {"/S", "\\t", fixed, [](Settings& s) { s.FieldSeparator = "\t"; }},
      {"/S", "", fixed, [](Settings& s) { s.FieldSeparator = ","; }},
      {"/S", "\\t", csv, [](Settings& s) { s.FieldSeparator = ","; }},
      {"/Q", "'", fixed, [](Settings& s) { s.QuoteMark = "'"; }},
      {"/Q", "", fixed, [](Settings& s) { s.QuoteMark = ""; }},
      {"/Q", "'", csv, [](Settings& s) { s.QuoteMark = "\""; }},
      {"/W", "\\x20", csv, [](Settings& s) { s.WhiteSpace = " "; }},
      {"/W", "", csv, [](Settings& s) { s.WhiteSpace = ""; }},
      {"/X0", "No \\t", csv, [](Settings& s) { s.XistFalseText = "No \\t"; }},
      {"/x1", "Yes", csv, [](Settings& s) { s.XistTrueText = "Yes"; }},
      {"/X0", "", csv, [](Settings& s) { s.XistFalseText = ""; }},
      // Names that change nothing.
      {"/F", "OTHER", csv, [](Settings&) {}},
      {"/H", "1", csv, [](Settings&) {}},
      {"/R", "1", csv, [](Settings&) {}},
      {"C", "1", csv, [](Settings&) {}},
      {"/C:1", "1", csv, [](Settings&) {}},
      {" /C", "1", csv, [](Settings&) {}},
      {"/C ", "1", csv, [](Settings&) {}},
      {"/X", "1", csv, [](Settings&) {}},
      {"", "1", csv, [](Settings&) {}},
  };
  for (const auto& c : cases) {
    // The expected record starts from the same settings as the call, so a row whose change does
    // nothing demands an identical dump.
    Settings want = c.before;
    c.change(want);
    EXPECT_EQ(Dump(Apply(c.name, c.value, c.before)), Dump(want))
        << c.name << " " << c.value;
  }
}

// Each step feeds its result into the next, so the order of the calls is what is tested.
TEST(ApplyOptsTest, CsvRuleUsesTheFormatAtTheChange) {
  Settings s;
  // The format is still 0 here, so ";" is replaced by a comma.
  s = Apply("/S", ";", s);
  EXPECT_EQ(s.FieldSeparator, ",");
  s = Apply("/O", "2", s);
  EXPECT_EQ(s.FieldSeparator, ",");  // not revisited
  // With format 2 in force the same request now keeps its value.
  s = Apply("/S", ";", s);
  EXPECT_EQ(s.FieldSeparator, ";");
  // Going back to format 0 does not restore the comma, since only a later /S would apply the rule
  // again.
  s = Apply("/O", "0", s);
  EXPECT_EQ(s.FieldSeparator, ";");
}

// The entry has a name but no third operand: the option is still applied, with an empty text,
// rather than skipped.
TEST(ApplyOptsTest, ValueWithoutAnOperand) {
  Program prog = Build({E{FuncNum::Opts, {"/X1"}}});
  Settings s;
  ApplyOpts(prog, 0, s);
  EXPECT_EQ(s.XistTrueText, "");
}

}  // namespace
}  // namespace lorvex
