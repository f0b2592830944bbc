#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "format/format.h"

namespace lorvex {
namespace {

TEST(GetDateStrTest, Patterns) {
  const std::string digits400(400, '9');
  struct {
    const char* text;
    const char* pattern;
    const char* want;
  } cases[] = {
      // Numbers of any length, one layout out.
      {"10/09/2000 14:05:07", "M2/D2/Y4 H2:N2:S2", "10/9/2000 14:5:7"},
      {"1/2/3 4:5:6", "M1/D1/Y4 H1:N1:S1", "1/2/3 4:5:6"},
      {"Mon Oct 09 12:34:56 2000", "D3 M3 D2 H2:N2:S2 Y4",
       "10/9/2000 12:34:56"},
      {"Mon Oct 09 12:34:56 2000", "d3 m3 d2 h2:n2:s2 y4",
       "10/9/2000 12:34:56"},
      {"September 9, 2000", "M4 D1, Y4", "9/9/2000 0:0:0"},
      {"MAY 5", "M4 D1", "5/5/0 0:0:0"},
      // Two-digit years pivot at 80; no digits is 2000.
      {"79", "Y2", "0/0/2079 0:0:0"},
      {"80", "Y2", "0/0/1980 0:0:0"},
      {"99", "Y2", "0/0/1999 0:0:0"},
      {"ab", "Y2", "0/0/2000 0:0:0"},
      {"", "Y2", "0/0/2000 0:0:0"},
      // S3 and S4 read points and round half up; S2 stops at the point.
      {"12.5", "S3", "0/0/0 0:0:13"},
      {"12.4", "S3", "0/0/0 0:0:12"},
      {"7.5", "S4", "0/0/0 0:0:8"},
      {"1.2.3", "S3", "0/0/0 0:0:1"},
      {".", "S3", "0/0/0 0:0:0"},
      {"12.5", "S2.N2", "0/0/0 0:5:12"},
      // AP: PM adds 12 wherever the hour code stands; the input moves by 2.
      {"12 PM", "H2 AP", "0/0/0 24:0:0"},
      {"12 pm", "H2 AP", "0/0/0 24:0:0"},
      {"12 AM", "H2 AP", "0/0/0 12:0:0"},
      {"PM 12", "AP H2", "0/0/0 24:0:0"},
      {"AM12", "APH2", "0/0/0 12:0:0"},
      {"PM12", "APH2", "0/0/0 24:0:0"},
      // AM: P.M. adds 12; the input moves by 4.
      {"5 P.M.", "H1 AM", "0/0/0 17:0:0"},
      {"5 A.M.", "H1 AM", "0/0/0 5:0:0"},
      {"A.M.30", "AMN2", "0/0/0 0:30:0"},
      {"P.M.30", "AMN2H2", "0/0/0 12:30:0"},
      // Hours add up.
      {"3 4", "H1 H2", "0/0/0 7:0:0"},
      // M3 and D3 move by three, matched or not; M4 and D4 only on a match.
      {"oct 5", "M3 D1", "10/5/0 0:0:0"},
      {"Xyz 5", "M3 D1", "0/5/0 0:0:0"},
      {"5 Foo", "M2 M3", "5/0/0 0:0:0"},
      {"Xq!5", "D3D1", "0/5/0 0:0:0"},
      {"Smarch 5", "M4 D1", "0/5/0 0:0:0"},
      {"13", "M4D2", "0/13/0 0:0:0"},
      {"FRIDAY13", "D4D2", "0/13/0 0:0:0"},
      {"friday13", "D4D2", "0/13/0 0:0:0"},
      {"13", "D4D2", "0/13/0 0:0:0"},
      {"Sunday, 7", "D4, D1", "0/7/0 0:0:0"},
      // A literal skips input up to the next byte equal to it, any case.
      {"date: 10/09/2000", ": M2/D2/Y4", "10/9/2000 0:0:0"},
      {"10T09", "M2tD2", "10/9/0 0:0:0"},
      // A blank ends a number before any digit.
      {"  9", "D2", "0/0/0 0:0:0"},
      // No range checks.
      {"13/45/2000", "M2/D2/Y4", "13/45/2000 0:0:0"},
      // Short patterns: a last single character is never looked at.
      {"12", "", "0/0/0 0:0:0"},
      {"12", "M", "0/0/0 0:0:0"},
      {"5", "D1M", "0/5/0 0:0:0"},
      // Every value stops at 32767.
      {"999999", "D2", "0/32767/0 0:0:0"},
      {"32767", "Y4", "0/0/32767 0:0:0"},
      {"32768", "Y4", "0/0/32767 0:0:0"},
      {digits400.c_str(), "M2", "32767/0/0 0:0:0"},
      {"32000", "Y2", "0/0/32767 0:0:0"},
      {"30000 3000", "H2 H2", "0/0/0 32767:0:0"},
      {"32760 PM", "H2 AP", "0/0/0 32767:0:0"},
      {"99999.9", "S3", "0/0/0 0:0:32767"},
      // A literal left when the input is used up ends the walk; the values
      // reached stand (the Y2 below is never reached, so no 2000).
      {"10", "M2/D2/Y2", "10/0/0 0:0:0"},
      {"10/", "M2/D2/Y2", "10/0/0 0:0:0"},
      {"10//", "M2/D2/Y2", "10/0/2000 0:0:0"},
      {"12a45", "M2xD2", "12/0/0 0:0:0"},
      // Codes are still read on used-up input; only a literal ends the walk.
      {"10", "M2D2Y2", "10/0/2000 0:0:0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDateStr(c.text, c.pattern), c.want)
        << "text '" << c.text << "' pattern '" << c.pattern << "'";
  }
}

// The ISO layout: zero-padded YYYY-MM-DDTHH:MM:SS, and number codes that
// pass over blanks before their first digit; everything else read alike.
TEST(GetDateStrTest, IsoLayout) {
  struct {
    const char* text;
    const char* pattern;
    const char* classic;
    const char* iso;
  } cases[] = {
      {"10/09/2000 14:05:07", "M2/D2/Y4 H2:N2:S2", "10/9/2000 14:5:7",
       "2000-10-09T14:05:07"},
      {"Mon Oct  9 02:04:56 2000", "D3 M3 D2 H2:N2:S2 Y4", "10/0/2000 9:4:56",
       "2000-10-09T02:04:56"},
      // A syslog stamp: no year, a space-padded day.
      {"Jul  1 09:02:03 host", "M3 D2 H2:N2:S2", "7/0/0 1:2:3",
       "0000-07-01T09:02:03"},
      {"Jul 11 09:02:03 host", "M3 D2 H2:N2:S2", "7/11/0 9:2:3",
       "0000-07-11T09:02:03"},
      {"  9", "D2", "0/0/0 0:0:0", "0000-00-09T00:00:00"},
      {"   ", "D2", "0/0/0 0:0:0", "0000-00-00T00:00:00"},
      {"", "", "0/0/0 0:0:0", "0000-00-00T00:00:00"},
      // Blanks are passed over only before a number code.
      {"  Oct 5", "M3 D1", "0/5/0 0:0:0", "0000-00-05T00:00:00"},
      {"5  PM", "H1 AP", "0/0/0 5:0:0", "0000-00-00T05:00:00"},
      {"5 PM", "H1 AP", "0/0/0 17:0:0", "0000-00-00T17:00:00"},
      {" 12.5", "S3", "0/0/0 0:0:0", "0000-00-00T00:00:13"},
      {"79 1", "Y2 M1", "1/0/2079 0:0:0", "2079-01-00T00:00:00"},
      {" 79", "Y2", "0/0/2000 0:0:0", "2079-00-00T00:00:00"},
      // Only the blank, not a tab.
      {"\t9", "D2", "0/0/0 0:0:0", "0000-00-00T00:00:00"},
      // Wide values are not cut.
      {"32767/123/5", "Y4/M2/D1", "123/5/32767 0:0:0",
       "32767-123-05T00:00:00"},
      {"30000 3000", "H2 H2", "0/0/0 32767:0:0", "0000-00-00T32767:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDateStr(c.text, c.pattern), c.classic)
        << "text '" << c.text << "' pattern '" << c.pattern << "'";
    EXPECT_EQ(GetDateStr(c.text, c.pattern, DateLayout::Iso), c.iso)
        << "text '" << c.text << "' pattern '" << c.pattern << "'";
    DateReader reader(c.pattern, DateLayout::Iso);
    EXPECT_EQ(reader.Read(c.text), c.iso) << c.text;
  }
}

constexpr DateLayout kLayouts[] = {DateLayout::Classic, DateLayout::Iso};

// The date read with nothing kept from earlier calls: a call with another
// pattern comes first.
std::string FreshDate(const std::string& text, const std::string& pattern,
                      DateLayout layout = DateLayout::Classic) {
  GetDateStr("1", pattern + "x", layout);
  return GetDateStr(text, pattern, layout);
}

// Texts in a row that differ in one byte, anywhere, give what each gives on
// its own; so do the same texts with a pattern changed in place.
TEST(GetDateStrTest, TextsInARowReadAsAlone) {
  const struct {
    const char* text;
    const char* pattern;
  } bases[] = {
      {"Mon Oct 09 18:00:36 2000", "D3 M3 D2 H2:N2:S2 Y4"},
      {"10/09/99 5:07:12.5 PM", "M2/D2/Y2 H1:N2:S3 AP"},
      {"Friday, March 9, 2001 1:02 P.M.", "D4, M4 D1, Y4 H1:N2 AM"},
      {"12:30", "H2:N2:S2"},  // the input ends before the last literal
  };
  const std::string swaps = "09 :./aPm\x80";
  for (const auto& b : bases) {
    const std::string base = b.text;
    std::string pattern = b.pattern;
    for (DateLayout layout : kLayouts) {
      for (size_t k = 0; k < base.size(); ++k) {
        for (char c : swaps) {
          std::string text = base;
          text[k] = c;
          const std::string want = FreshDate(text, pattern, layout);
          const std::string want_base = FreshDate(base, pattern, layout);
          EXPECT_EQ(GetDateStr(base, pattern, layout), want_base);
          EXPECT_EQ(GetDateStr(text, pattern, layout), want)
              << "text '" << text << "' after '" << base << "'";
          EXPECT_EQ(GetDateStr(text, pattern, layout), want);
          EXPECT_EQ(GetDateStr(base, pattern, layout), want_base)
              << "text '" << base << "' after '" << text << "'";
        }
      }
    }
    // The same string object holding another pattern.
    const std::string first = FreshDate(base, pattern);
    std::string changed = pattern;
    changed[0] = changed[0] == 'M' ? 'D' : 'M';
    const std::string second = FreshDate(base, changed);
    GetDateStr(base, pattern);
    pattern[0] = changed[0];
    EXPECT_EQ(GetDateStr(base, pattern), second) << b.pattern;
    pattern = b.pattern;
    EXPECT_EQ(GetDateStr(base, pattern), first) << b.pattern;
  }
  EXPECT_EQ(GetDateStr("Mon Oct 09 18:00:36 2000", "D3 M3 D2 H2:N2:S2 Y4"),
            "10/9/2000 18:0:36");
  EXPECT_EQ(GetDateStr("Mon Oct 09 18:00:38 2000", "D3 M3 D2 H2:N2:S2 Y4"),
            "10/9/2000 18:0:38");
  EXPECT_EQ(GetDateStr("Mon Nov 09 18:00:38 2000", "D3 M3 D2 H2:N2:S2 Y4"),
            "11/9/2000 18:0:38");
  EXPECT_EQ(GetDateStr("Mon Nov 09 18:00:38 2001", "D3 M3 D2 H2:N2:S2 Y4"),
            "11/9/2001 18:0:38");
}

// Texts in a row whose numbers change in several digits at once, into
// digits and out of them, or whose fields move, give what each gives on its
// own, after any two texts before them: patterns that write a value twice,
// whose last number runs to the end of the text, with a two-digit year or
// an hour, and one longer than the texts.
TEST(GetDateStrTest, NumbersChangingInARowReadAsAlone) {
  const char* patterns[] = {
      "D3 M3 D2 H2:N2:S2 Y4", "S2:S2", "Y2 Y4",   "M2/D2/Y2",
      "H2:N2 AP",             "Y4 M2/D2", "N2:S2 D2/M2/Y4/H2/N2/S2",
  };
  const std::vector<std::string> texts = {
      "Mon Oct 09 18:00:36 2000", "Mon Oct 09 18:00:37 2000",
      "Mon Oct 09 18:01:07 2000", "Mon Oct 09 19:0x:00 2001",
      "Mon Oct 09 19:00:0x 2001", "Mon Oct 09 19:00:00 20x1",
      "12:34", "13:34", "12:35", "9x:35", "12:3", "79 1979", "78 1979",
      "80 1980", "05 07", "05 08", "12/31/99", "12/31/00", "01/01/01",
      "11:59 PM", "11:58 AM", "31.12.1999 1:2:3", "31.12.1999 1:2:4",
      "2000 1/12", "2000 11/2", "2000 11x2", "2000 11/3",
      // Space-padded numbers, as the ISO layout passes over the blanks.
      "Mon Oct  9 18:00:36 2000", "Mon Oct 19 18:00:36 2000",
      "Mon Oct  9  8:00:36 2000", "12/ 1/99", "12/11/99", " 9: 5", "19:15",
  };
  for (DateLayout layout : kLayouts) {
    for (const char* pattern : patterns) {
      std::vector<std::string> want;
      for (const std::string& t : texts) {
        want.push_back(FreshDate(t, pattern, layout));
      }
      for (const std::string& a : texts) {
        for (const std::string& b : texts) {
          for (size_t c = 0; c < texts.size(); ++c) {
            FreshDate(a, pattern, layout);
            GetDateStr(b, pattern, layout);
            EXPECT_EQ(GetDateStr(texts[c], pattern, layout), want[c])
                << "'" << texts[c] << "' after '" << a << "' and '" << b
                << "' by '" << pattern << "'";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace lorvex
