// The random routines, logs and settings of the reference tests, and how a
// failing case is shown.
#pragma once

#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "base/text.h"
#include "engine/engine_testing.h"
#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

// Marker and trigger texts: pieces of the log lines, case variants, quote
// marks, separators, the empty text.
const char* const kWords[] = {
    "a", "b",   "ab",   "A", "x",   "[",  "]",
    " ", "",    "hit",  ",", "\"",  "=",  ";",
    "5", "Oct", "0x1F", "'", "B a", "\\", "a-word-longer-than-sixteen"};
// Pieces of log lines.
const char* const kLogWords[] = {"a",
                                 "b",
                                 "ab",
                                 "A",
                                 "x",
                                 "[",
                                 "]",
                                 "hit",
                                 "HIT",
                                 ",",
                                 "\"",
                                 "=",
                                 ";",
                                 "5",
                                 "0x1F",
                                 "017",
                                 "&h10",
                                 "42",
                                 "12.5",
                                 "-3",
                                 "red",
                                 "GREEN",
                                 "default",
                                 "10/09/2000 14:05:07",
                                 "Mon Oct 09 12:34:56 2000",
                                 "September 9, 2000",
                                 "k=;x;",
                                 "zone=Harbor;",
                                 "\xc3\xa9",
                                 "\xff",
                                 "\t",
                                 "\x01",
                                 "\\",
                                 "'",
                                 "a-word-longer-than-sixteen",
                                 "x=1;y=2;z",
                                 "[12] x]",
                                 "a()c)",
                                 "0"};
// Some of these names clash with keys the JSON output makes up itself. An unnamed second column
// gets the key "field2", and a repeated "n" becomes "n_2", so both forms must also turn up as
// given names.
const char* const kNames[] = {"n",    "k",        "field2", "n_2",
                              "a\"b", "\xc3\xa9", "Who",    "x"};
// Each item is a distance back from the CONC entry. "0" stands for the text built so far, "1;1"
// takes the entry before twice, "-3" counts as 3, and "32767" points before the first entry of
// these short routines.
const char* const kConcLists[] = {"1;2;3", "0;0;1", "1",  "2",  "-3",
                                  "0",     "9",     "",   "1;", "a",
                                  "2;;1",  "32767", "1;1"};
// The empty mask here is a stored text. EntryOf also leaves the operand at -1 now and then, so
// that both ways of having no mask occur.
const char* const kDates[] = {"M2/D2/Y4 H2:N2:S2",
                              "D3 M3 D2 H2:N2:S2 Y4",
                              "M4 D1, Y4",
                              "Y2",
                              "S3",
                              "H2AP",
                              "d3 m3",
                              ""};
// Option names are compared in upper case, so "/c", "/x1" and "/o" act like their capital forms.
// "C" has no slash and "/C:1" equals no whole name, so the reference leaves the settings alone for
// both.
const char* const kOptNames[] = {"/C", "/c", "/I", "/O",   "/E",  "/L",  "/T",
                                 "/S", "/Q", "/W", "/X0",  "/X1", "/x1", "/F",
                                 "/H", "/R", "C",  "/C:1", "/o"};
// Escapes such as "\\t" are a backslash and a letter here, not a tab. Options that decode their
// value turn them into control characters, while the others use them as they stand.
const char* const kOptValues[] = {"0",   "1", "2", "3", "4",    "5",   "-1",
                                  "\\t", ";", "'", "",  "\\r",  "\\n", "ab",
                                  "Yes", "x", ",", "|", "\\x41"};

// A byte-order mark, every line end, quoted columns, a NUL, a Ctrl-Z.
const std::string kLookupText = std::string(
    "\xEF\xBB\xBF"
    "a,Apple\r\nB,Banana\nx,\"X,1\",3\r a , b\r\n,empty\r\nhit,\"h,it\"\r\n"
    "5\0,five\r\nRED,rouge,r\r\n\x1a"
    "after,ctrlz\r\n",
    95);

// Makes routines, logs and settings from one seed. Every draw comes from the same generator, so a
// case depends on the seed and on the order of all calls made before. One more draw anywhere
// changes everything drawn after it, and seeds noted from earlier failures then give other cases.
class Maker {
 public:
  explicit Maker(uint32_t seed) : rng_(seed) {}

  // Both ends are included: Num(0, 45) takes the draw modulo 46. hi must not be below lo, as hi =
  // lo - 1 would make the modulus zero. The standard fixes the output of mt19937, so the plain
  // modulo gives the same numbers with every standard library, which its distributions don't
  // promise.
  int Num(int lo, int hi) {
    return lo + static_cast<int>(rng_() % static_cast<uint32_t>(hi - lo + 1));
  }
  // Chance(8) holds for the draws 1 to 8 out of 100. One draw is used up whatever the percentage
  // is.
  bool Chance(int percent) { return Num(1, 100) <= percent; }
  // A value listed twice in the array is twice as likely, which is how the tables below set their
  // weights. The result refers into the array, so it must be used or copied while a local table
  // still exists.
  template <typename T, size_t N>
  const T& Pick(const T (&a)[N]) {
    return a[static_cast<size_t>(Num(0, static_cast<int>(N) - 1))];
  }

  // A number operand: small values mostly, the 16-bit edges now and then.
  int Number(int lo, int hi) {
    // The edge values ignore lo and hi. A caller can therefore get -32768 from Number(0, 3) and
    // mustn't take the range as a promise.
    if (Chance(8)) {
      const int edges[] = {0, -1, 1, 32767, -32768, 2, -2};
      return Pick(edges);
    }
    return Num(lo, hi);
  }
  // A line offset: the window grows with it, so large values stay rare.
  int Offset(int lo, int hi) {
    // In about 2 of 100 draws the offset is 40 or -40, whatever the limits say.
    if (Chance(2)) return Chance(50) ? 40 : -40;
    return Num(lo, hi);
  }

  // One random entry of any command; its texts go into p.
  RecDef Entry(Program& p) {
    // The bounds take in the first 46 mnemonics, so kMnemonics must have at least that many. One
    // added behind index 45 isn't drawn until the upper bound is raised.
    return EntryOf(p, kMnemonics[static_cast<size_t>(Num(0, 45))]);
  }

  // A random entry of command m.
  RecDef EntryOf(Program& p, const Mnemonic& m) {
    // An operand holds the index of its text, not the text. Both lists must grow together, because
    // the same index is used for the text and its upper-case form. The entry made here therefore
    // makes sense only together with p.
    auto text = [&](const std::string& s) {
      p.ParamStr.push_back(s);
      p.ParamUpper.push_back(UpperCase(s));
      return static_cast<int32_t>(p.ParamStr.size() - 1);
    };
    auto word = [&] { return text(Pick(kWords)); };
    // Half of the entries get no name (-1). Of the others, one in ten gets a stored but empty
    // name, which the reference treats like no name at all.
    auto name = [&]() -> int32_t {
      if (Chance(50)) return -1;
      return text(Chance(10) ? std::string() : std::string(Pick(kNames)));
    };
    RecDef r;
    r.func = m.code;
    switch (m.code) {
      case FuncNum::Ongo:
        // Jumps count from the guard itself. Zero and negative ones can make a pass run in
        // circles, which the reference ends through its step budget.
        r.op[0] = Chance(30) ? Offset(-3, 0) : Number(-2, 4);
        break;
      case FuncNum::Onea:
      case FuncNum::Onfi:
      case FuncNum::Onun:
      case FuncNum::Nogo:
      case FuncNum::Noea:
      case FuncNum::Nofi:
      case FuncNum::Noun:
        r.op[0] = Number(-2, 4);
        break;
      case FuncNum::Find:
      case FuncNum::Skip:
        r.op[0] = word();
        r.op[1] = Number(-1, 3);
        r.op[3] = name();
        break;
      case FuncNum::Untl:
        r.op[0] = word();
        break;
      case FuncNum::Opts:
        r.op[0] = text(Pick(kOptNames));
        r.op[2] = text(Pick(kOptValues));
        break;
      case FuncNum::Lnlt:
      case FuncNum::Lnrt:
        r.op[0] = Number(-4, 6);
        break;
      case FuncNum::Aftr:
      case FuncNum::From:
      case FuncNum::Bfor:
        r.op[1] = word();
        r.op[2] = word();
        r.op[3] = name();
        break;
      case FuncNum::Each:
      case FuncNum::Last:
        r.op[0] = word();
        r.op[1] = word();
        r.op[2] = word();
        r.op[3] = name();
        break;
      case FuncNum::Line:
        r.op[0] = word();
        r.op[3] = name();
        break;
      case FuncNum::Mstr:
        r.op[1] = Number(-5, 8);
        r.op[2] = Number(-5, 8);
        r.op[3] = name();
        break;
      case FuncNum::Next:
      case FuncNum::Prev:
        r.op[0] = Offset(-3, 3);
        r.op[1] = word();
        r.op[2] = word();
        r.op[3] = name();
        break;
      case FuncNum::Upto:
      case FuncNum::Onup:
        r.op[2] = word();
        r.op[3] = name();
        break;
      case FuncNum::Xist:
        r.op[0] = word();
        // The two ends are drawn apart from each other, so the range can be empty. From 2 to -2
        // looks at no line and leaves the false text.
        r.op[1] = Offset(-3, 2);
        r.op[2] = Offset(-2, 3);
        r.op[3] = name();
        break;
      case FuncNum::True:
      case FuncNum::Onst:
      case FuncNum::Nost:
        r.op[3] = name();
        break;
      case FuncNum::Apnd:
      case FuncNum::Ignr:
        // The count isn't matched to what follows, so a group can be negative in size or reach
        // past the end of its block or of the routine.
        r.op[0] = Number(-1, 4);
        break;
      case FuncNum::Frst:
        r.op[0] = Number(-1, 4);
        r.op[3] = name();
        break;
      case FuncNum::Date:
        r.op[0] = Chance(15) ? -1 : text(Pick(kDates));
        break;
      case FuncNum::Lkup:
        // Column numbers below 1 are wanted too. In the reference a key column below 1 gives the
        // key back, and a result column below 1 gives an empty text on a match.
        r.op[0] = Number(-1, 3);
        r.op[1] = Number(-1, 3);
        r.op[2] = text(Chance(75) ? "look.csv" : "missing.csv");
        r.op[3] = name();
        break;
      case FuncNum::Slct: {
        r.op[0] = Number(-2, 10);
        r.op[1] = text(Chance(80) ? "none" : "");
        std::string list = Chance(80) ? "red;green;blue;a;;hit" : "";
        // Makes a list longer than the 41 items the reference looks at. With the six colour items
        // in front, "w34" is item 41 and can still match, while "w35" and the closing "x" lie
        // beyond it.
        if (Chance(10)) {
          for (int k = 0; k < 45; ++k) list += ";w" + std::to_string(k);
          list += ";x";
        }
        r.op[2] = text(list);
        r.op[3] = name();
        break;
      }
      case FuncNum::Valu: {
        // "c" checks that the notation is compared without regard to case. The empty one and "x"
        // take the general path for unknown notations.
        const char* const notations[] = {"C", "BASIC", "ASM", "", "c", "x"};
        r.op[0] = Number(-3, 9);
        r.op[1] = text(Pick(notations));
        break;
      }
      case FuncNum::Conc:
        r.op[0] = text(Pick(kConcLists));
        break;
      default:
        break;
    }
    return r;
  }

  // About three routines in ten are a single FIND block. The rest mix any commands and get block
  // ends put in at random places afterwards.
  Program Routine() {
    Program p;
    auto text = [&](const std::string& s) {
      p.ParamStr.push_back(s);
      p.ParamUpper.push_back(UpperCase(s));
      return static_cast<int32_t>(p.ParamStr.size() - 1);
    };
    auto word = [&] { return text(Pick(kWords)); };
    auto name = [&]() -> int32_t {
      if (Chance(50)) return -1;
      return text(Chance(10) ? std::string() : std::string(Pick(kNames)));
    };
    auto entry = [&]() -> RecDef { return Entry(p); };
    if (Chance(30)) {
      // One FIND block: the shape the program scans on its own path.
      p.RecDefs.push_back({FuncNum::Find, {word(), Num(0, 3), -1, name()}});
      for (int k = Num(0, 8); k > 0; --k) {
        RecDef r = entry();
        const FuncNum f = r.func;
        // The range test relies on all guards standing between Ongo and Nost in the enum. Moving a
        // command into or out of that range changes which routines are made.
        if ((f >= FuncNum::Ongo && f <= FuncNum::Nost) || f == FuncNum::Linc ||
            f == FuncNum::Ldec || f == FuncNum::Next || f == FuncNum::Prev ||
            f == FuncNum::Xist || f == FuncNum::Opts) {
          // A dropped entry still uses up one of the k rounds, and its texts stay in p without an
          // entry that points to them.
          if (!Chance(10)) continue;
        }
        p.RecDefs.push_back(r);
      }
      p.RecDefs.push_back({FuncNum::Fend, {-1, -1, -1, -1}});
    } else {
      // Now and then a FIND that is met on most lines first, so that the
      // block ends write records.
      if (Chance(40)) {
        const char* const common[] = {"", " ", "a", "x"};
        p.RecDefs.push_back(
            {FuncNum::Find, {text(Pick(common)), Num(0, 1), -1, name()}});
      }
      if (Chance(30)) p.RecDefs.push_back({FuncNum::Home, {-1, -1, -1, -1}});
      for (int k = Num(0, 14); k > 0; --k) {
        const RecDef r = entry();
        p.RecDefs.push_back(r);
        // A converting entry mostly reads a whole line or a capture.
        const FuncNum f = r.func;
        // The reference takes the input of a converting entry from the entry right behind it, so
        // the capture has to be pushed directly after. The LINE with an empty trigger takes any
        // line that isn't empty, and the FROM takes a word between two blanks.
        if ((f == FuncNum::Date || f == FuncNum::Lkup || f == FuncNum::Slct ||
             f == FuncNum::Valu) &&
            Chance(50)) {
          if (Chance(50)) {
            p.RecDefs.push_back({FuncNum::Line, {text(""), -1, -1, name()}});
          } else {
            p.RecDefs.push_back(
                {FuncNum::From, {-1, text(" "), text(" "), name()}});
          }
        }
      }
      // Block ends, so that records get written.
      const FuncNum ends[] = {FuncNum::Rend, FuncNum::Fend, FuncNum::Eend,
                              FuncNum::Uend, FuncNum::Fend, FuncNum::Rend};
      for (int k = Num(0, 3); k > 0; --k) {
        // The place may be before the first entry or behind the last. Entries after it move by
        // one, so jumps, group counts and CONC distances that reach across it now meet other
        // entries.
        const size_t at =
            static_cast<size_t>(Num(0, static_cast<int>(p.RecDefs.size())));
        RecDef r;
        r.func = Pick(ends);
        p.RecDefs.insert(p.RecDefs.begin() + static_cast<long>(at), r);
      }
    }
    // Comes after the last insertion. The reference sizes its line window from WinTop, MaxBehind
    // and MaxAhead of the program, and no other step in this class sets them.
    testing::Measure(p);
    return p;
  }

  std::string Log() {
    std::string log;
    // The empty end lets a line run on into the next one, or leaves the log without a closing line
    // end.
    const char* const ends[] = {"\r\n", "\n", "\r", "\r\n", "\n", ""};
    for (int line = Num(0, 25); line > 0; --line) {
      if (Chance(3)) log.append(static_cast<size_t>(Num(300, 3000)), 'x');
      if (Chance(10)) {
        // A line that is a lookup key, a list item or a number.
        const char* const keys[] = {"a",   "b",    "x",     "hit",
                                    "5",   "red",  "Green", "default",
                                    " a ", "0x1F", "&O17",  "12.5"};
        log += Pick(keys);
      } else if (!Chance(10)) {
        for (int w = Num(0, 7); w > 0; --w) {
          log += Pick(kLogWords);
          if (Chance(60)) log += ' ';
        }
      }
      // Appended as a char on purpose: the literal "\0" would count as an empty C string and add
      // nothing.
      if (Chance(3)) log += '\0';
      log += Pick(ends);
    }
    // The literal is in two pieces because a hex escape takes in every hex digit that follows, and
    // the "a" and "f" of "after" are such digits.
    if (Chance(3))
      log +=
          "\x1a"
          "after\r\n";
    if (Chance(3)) {
      // Longer than any read buffer.
      std::string big;
      // Repeats the log until it has at least 204800 bytes. An empty log is replaced by "ab\n",
      // since adding nothing would keep the loop going for good.
      while (big.size() < (size_t{200} << 10))
        big += log.empty() ? "ab\n" : log;
      log = big;
    }
    return log;
  }

  Settings Options() {
    Settings s;
    const int16_t cases[] = {0, 1, 0, -1, 2};
    s.CaseSensitive = Pick(cases);
    const int16_t blanks[] = {0, -1, 1};
    s.IgnoreBlankLines = Pick(blanks);
    // The terminator and the white space are drawn for read type 1 alone, the mode in which the
    // reference uses them. Otherwise they keep the defaults of Settings.
    if (Chance(35)) {
      s.ReadLineType = 1;
      const char* const terms[] = {"\r\n", "\n", "\r", "ab", "", "x"};
      s.LineTerminator = Pick(terms);
      const char* const whites[] = {"", "\r", " ", "ab", "\r"};
      s.WhiteSpace = Pick(whites);
    }
    // Formats 0 and 4 are listed twice to come up more often. -1 and 5 have no case of their own
    // in the reference and give the plain text of each column.
    const int16_t formats[] = {0, 0, 1, 2, 3, 4, 4, -1, 5};
    s.OutputFormat = Pick(formats);
    const int16_t encodings[] = {0, 0, 1, 2};
    s.EncodeFormat = Pick(encodings);
    const int16_t widths[] = {0, -1, 1, 3, 8};
    s.MaxFieldSize = Pick(widths);
    const char* const quotes[] = {"\"", "\"", "'", "", "''", "ab"};
    s.QuoteMark = Pick(quotes);
    const char* const seps[] = {",", ",", ";", "", "\t", "||"};
    s.FieldSeparator = Pick(seps);
    const char* const truths[] = {"1", "0", "", "yes", "no", "Y", "x"};
    // The true and the false text can come out the same, for instance "x" for both. Look-back
    // guards of either kind then succeed on the same entry.
    s.XistTrueText = Chance(70) ? "1" : Pick(truths);
    s.XistFalseText = Chance(70) ? "0" : Pick(truths);
    return s;
  }

 private:
  std::mt19937 rng_;
};

// Makes a text readable on one line and still exact. The loop variable is unsigned because a
// negative char would be widened and print as \xFFFFFFC3 instead of \xC3.
inline std::string Printable(const std::string& s) {
  std::string r;
  for (unsigned char c : s) {
    if (c == '\\') {
      // Doubling the backslash keeps the four characters \x09 in a text apart from a real tab,
      // which is shown as \x09.
      r += "\\\\";
    } else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      r += buf;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

// Shows operands by their declared kind. A missing text leaves nothing between the commas, while
// an empty one shows as ''. An unknown command prints as "?" with four blank operands.
inline std::string Describe(const Program& p) {
  std::ostringstream o;
  for (const RecDef& r : p.RecDefs) {
    const Mnemonic* m = MnemonicOf(r.func);
    o << "  " << (m ? m->name : "?");
    for (int k = 0; k < 4; ++k) {
      const OpKind kind = m ? m->ops[static_cast<size_t>(k)] : OpKind::Unused;
      o << ",";
      if (kind == OpKind::Number) {
        o << r.op[k];
      } else if ((kind == OpKind::Text || kind == OpKind::OptText) &&
                 r.op[k] >= 0) {
        o << "'" << Printable(p.ParamStr[static_cast<size_t>(r.op[k])]) << "'";
      }
    }
    o << "\n";
  }
  return o.str();
}

// All texts go through Printable, so a CR LF terminator shows as \x0D\x0A and the settings stay on
// one line.
inline std::string Describe(const Settings& s) {
  std::ostringstream o;
  o << "C=" << s.CaseSensitive << " I=" << s.IgnoreBlankLines
    << " R=" << s.ReadLineType << " T='" << Printable(s.LineTerminator)
    << "' W='" << Printable(s.WhiteSpace) << "' O=" << s.OutputFormat
    << " E=" << s.EncodeFormat << " L=" << s.MaxFieldSize << " Q='"
    << Printable(s.QuoteMark) << "' S='" << Printable(s.FieldSeparator)
    << "' X1='" << Printable(s.XistTrueText) << "' X0='"
    << Printable(s.XistFalseText) << "'";
  return o.str();
}

}  // namespace lorvex
