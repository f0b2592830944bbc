// The help screen and the version line.
#include "cmdline/cmdline.h"

#include <array>
#include <string_view>

namespace lorvex {
namespace {

constexpr size_t kHelpWidth = 77;
constexpr size_t kMonogramColumn = 66;  // the monogram fills columns 67-77

// Three rows of 11 characters: an "LX".
constexpr std::array<std::string_view, 3> kMonogram = {
    " |    \\ /  ",
    " |     X   ",
    " |___ / \\  ",
};

constexpr std::array<std::string_view, 3> kHeading = {
    "        Lorvex for DOS v.0.16",
    "     A Text File Parser Utility",
    "    Copyright (c) the Lorvex developers",
};

// Lines 4 to 21 and 23 to 25; line 22 is put together in HelpScreen().
constexpr std::array<std::string_view, 18> kBody = {
    "    Syntax:",
    "LORVEX infile [outfile] [/s:value]",
    "    infile :: Source File to parse [for EverQuest this would be "
    "eqlog.txt]",
    "    outfile :: Optional Output File [defaults to Screen if not specified]",
    "    /s:value :: Optional Switches; s may be one of the following:",
    "        /F:routine_name  :: Required; The routine to use to parse the "
    "file",
    "        /C:[0|1]         :: Case-Sensitive Matching [Def:0=No, 1=Yes]",
    "        /I:[0|1]         :: Ignore Blank Lines [0=No, Def:1=Yes]",
    "        /H:[0|1]         :: Print Field Headers [Def:0=No, 1=Yes]",
    "        /O:[0-3]         :: Output Format [Def:0=CSV, 1=Fixed, "
    "2=Deliminated,",
    "                            3=Custom]",
    "        /E:[0]           :: Encode/Decode Type [Def:0=None]",
    "        /L:###           :: Maximum Output Field Length [Def:0=Any] Use "
    "with ",
    "                            /O:1 to set All Fields Width",
    "        /T:c_string      :: Specify Source Line Terminator String in "
    "C-Style ",
    "                            coding [Def:\\r\\n]",
    "        /S:c_string      :: Specify Field Separator String [Def:,]",
    "        /R:[0|1]  g      :: Specify ReadLine Type ASCII/BIN [Def:0=ASCII]",
};

constexpr std::array<std::string_view, 3> kTail = {
    "        /W:c_string      :: Specify WhiteSpace/Ignore String [Def:\\r]",
    "        /X0:c_string     :: Specify Xist False Output String [Def:0]",
    "        /X1:c_string     :: Specify Xist True Output String [Def:1]",
};

// Appends text padded with blanks to width, then a line end.
void AddLine(std::string& out, std::string_view text) {
  out += text;
  if (text.size() < kHelpWidth) out.append(kHelpWidth - text.size(), ' ');
  out += '\n';
}

}  // namespace

std::string HelpScreen() {
  std::string out;
  for (size_t i = 0; i < kHeading.size(); ++i) {
    std::string line(kHeading[i]);
    line.resize(kMonogramColumn, ' ');
    line += kMonogram[i];
    AddLine(out, line);
  }
  for (std::string_view text : kBody) AddLine(out, text);
  AddLine(out,
          "        /Q:c_string      :: Specify Quoted Text String [Def:\"]");
  for (std::string_view text : kTail) AddLine(out, text);
  return out;
}

std::string VersionLine() { return "lorvex 0.16\n"; }

}  // namespace lorvex
