/*
 * Turns the record of a load into findings, each a message with a file and a line, about text that
 * is read differently from how it looks. CheckConfig goes through the option lines and the routine
 * list, CheckRoutineLines through the lines of the routine and their operands, CheckEntries
 * through the compiled program, and CheckRunFiles through the source and output names. The four
 * share no state and return their own lists. CheckEntries ties entries back to lines through the
 * trace, so program and trace must come from the same load. Much of the checking calls the
 * conversions and table lookups of other modules, so that a message can state the value that is
 * really read.
 */
#include "config/check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/text.h"
#include "config/config.h"
#include "config/trace.h"
#include "format/format.h"

namespace lorvex {
namespace {

// A text as a finding shows it: in single quotes, control bytes escaped,
// cut after 40 bytes; a file name is never cut.
constexpr size_t kShown = 40;
// No text is longer than npos, so with this limit the cut in Show never happens.
constexpr size_t kWhole = std::string_view::npos;

// The limit counts bytes of the text, not of the result: a tab or a control byte takes one of the
// 40 but prints as two or four characters.
std::string Show(std::string_view text, size_t shown = kShown) {
  std::string out = "'";
  for (size_t k = 0; k < text.size() && k < shown; ++k) {
    // Without the cast, bytes above 127 would be negative where char is signed; they would count
    // as control bytes and give bad indexes into kHex.
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == '\t') {
      out += "\\t";
    } else if (c < 32 || c == 127) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      // The high half of the byte comes first, then the low half: byte 7 becomes \x07, byte 31
      // becomes \x1F.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > shown) out += "...";
  return out + "'";
}

// A text typed on the command line as Show gives it, without the quotes:
// its control bytes escaped, so that a finding stays one line.
std::string Plain(std::string_view text) {
  const std::string shown = Show(text);
  // Show puts a quote at both ends even for an empty text, so there are always two characters to
  // take off. The cut after 40 bytes applies here too.
  return shown.substr(1, shown.size() - 2);
}

std::string Number(int64_t n) { return std::to_string(n); }

// Blanks and tabs off both ends.
std::string_view TrimWhite(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  // Needed for a text that is empty or all white: b would be npos and substr would throw. The
  // result is a view into s, so the text behind s has to outlive it.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The [OPTIONS] keys and the switch each one replaces.
struct OptionKey {
  // Written in upper case, since CheckConfig upper-cases a line before it looks up the key.
  std::string_view key;
  // Has to equal a key of the typed-switch map character for character, colon or '=' included, or
  // CheckConfig will not notice that the option replaces a typed switch.
  std::string_view prefix;
};
constexpr OptionKey kOptionKeys[] = {
    {"CASESENSITIVE", "/C:"},  {"IGNOREBLANKLINES", "/I:"},
    {"OUTPUTFORMAT", "/O:"},   {"ENCODEFORMAT", "/E:"},
    {"MAXFIELDSIZE", "/L:"},   {"LINETERMINATOR", "/T:"},
    {"FIELDSEPARATOR", "/S:"}, {"QUOTEMARK", "/Q:"},
    {"WHITESPACE", "/W:"},     {"DATEFORMAT", "--DATE-FORMAT="},
    {"FOLLOW", "--FOLLOW"},
};

// The match is exact, with no trimming and no change of case. A key without an entry gives an
// empty prefix, which CheckConfig takes as "replaces no switch".
std::string_view SwitchOfKey(std::string_view key) {
  for (const OptionKey& k : kOptionKeys) {
    if (k.key == key) return k.prefix;
  }
  return {};
}

// Whether KEY=value is an option line the reader applies.
bool KnownKey(std::string_view key, std::string_view value) {
  // The line goes through the reader's own function, and the Settings it fills is thrown away.
  // That way this check needs no second list of valid keys that could fall behind the reader's.
  Settings scratch;
  return ApplyOptionLine(std::string(key) + "=" + std::string(value), scratch);
}

// The mnemonic an upper-cased word is one slip away from: one letter
// changed, two neighbours swapped, or one letter more or less.
const Mnemonic* NearMnemonic(std::string_view word) {
  // The first near name in table order wins, even when a later one is just as close.
  for (const Mnemonic& m : kMnemonics) {
    const std::string_view name = m.name;
    if (word.size() == name.size()) {
      // One letter changed, or two neighbours swapped.
      size_t diff = 0, first = word.size();
      // Counts the places that differ and remembers the first. An equal word has none, fits
      // neither case below and moves on to the next name.
      for (size_t k = 0; k < word.size(); ++k) {
        if (word[k] == name[k]) continue;
        if (diff++ == 0) first = k;
      }
      if (diff == 1) return &m;
      // For HMOE against HOME the differences are at 1 and 2, and each of the two letters equals
      // the name's letter at the other place. Two differences that are not neighbours fail this
      // test.
      if (diff == 2 && first + 1 < word.size() &&
          word[first] == name[first + 1] && word[first + 1] == name[first]) {
        return &m;
      }
    } else if (word.size() + 1 == name.size() ||
               name.size() + 1 == word.size()) {
      const std::string_view longer = word.size() > name.size() ? word : name;
      const std::string_view shorter = word.size() > name.size() ? name : word;
      // k runs over the common start; what follows must be equal once one letter of the longer
      // word is left out. FRM against FROM stops at k = 2, skips the O and compares M with M. k +
      // 1 is at most the length of the longer word, so both substr calls stay in range.
      size_t k = 0;
      while (k < shorter.size() && shorter[k] == longer[k]) ++k;
      if (shorter.substr(k) == longer.substr(k + 1)) return &m;
    }
  }
  return nullptr;
}

// The mnemonic of a first token, once blanks and tabs around it are gone.
const Mnemonic* MnemonicIn(std::string_view token) {
  // More lenient than the lookup in CheckTokens, which does not trim. The difference is what lets
  // WhyNoEntry recognize a command spoiled only by white space around it.
  return FindMnemonic(UpperCase(TrimWhite(token)));
}

// Whether a token's text starts with a number NumVal reads (after blanks,
// tabs and line feeds: a sign, then a digit or a point and a digit, or "&").
bool StartsWithNumber(std::string_view t) {
  // " -.5" passes: the blank, the sign and the point are stepped over and a digit follows. "+ 5"
  // does not, because no blank is skipped after the sign, and "." alone has no digit. An '&'
  // counts only where a sign could stand, whatever comes after it.
  size_t k = 0;
  while (k < t.size() && (t[k] == ' ' || t[k] == '\t' || t[k] == '\n')) ++k;
  if (k < t.size() && t[k] == '&') return true;
  if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
  if (k < t.size() && t[k] == '.') ++k;
  return k < t.size() && t[k] >= '0' && t[k] <= '9';
}

// "operand 2 (end marker)".
std::string OperandLabel(FuncNum code, size_t k) {
  // k counts from 0, the label from 1. A command that OperandNames does not list gets the number
  // alone.
  const std::vector<std::string_view> names = OperandNames(code);
  std::string label = "operand " + Number(static_cast<int64_t>(k + 1));
  if (k < names.size()) label += " (" + std::string(names[k]) + ")";
  return label;
}

// The kinds of the operands a command reads, in line order.
std::vector<OpKind> ReadKinds(const Mnemonic& m) {
  // The length of the result is the number of operands the command reads; CheckTokens and
  // CheckOperandCount both measure a line against it.
  std::vector<OpKind> kinds;
  for (OpKind k : m.ops) {
    if (k != OpKind::Unused) kinds.push_back(k);
  }
  return kinds;
}

// Whether a quote of the line's operands was never closed (the operands
// after it then read as empty, which that finding says).
bool Unclosed(const RoutineLine& l) {
  return std::any_of(l.operand_cuts.begin(), l.operand_cuts.end(),
                     [](const TokenCut& c) { return c.unclosed; });
}

// Why a line whose first token is no mnemonic gave no entry.
std::string WhyNoEntry(const RoutineLine& l) {
  // The cases go from the plainest cause to the vaguest, and the first that fits returns. A line
  // gets one reason, and the spelling hint comes only when white space, comments and missing
  // commas are ruled out.
  const std::string_view text = l.text;
  const std::string_view white = TrimWhite(text);
  if (white.empty()) {
    return "a line of blanks and tabs is no blank line: it does not end the "
           "routine and compiles to nothing; leave it empty to end the "
           "routine, or delete it";
  }
  if (white.front() == ';') {
    return "a tab before ';' makes this no comment line: it compiles to "
           "nothing; indent comments with blanks only";
  }
  const std::string_view token = l.mnemonic;
  // The name is known once trimmed, so the white space alone made the line fail. In "FROM ,A" the
  // first token is "FROM " and the message says a blank after; a tab is called a blank as well.
  if (const Mnemonic* m = MnemonicIn(token)) {
    const bool before = token.front() == ' ' || token.front() == '\t';
    const bool after = token.back() == ' ' || token.back() == '\t';
    const std::string where = before && after ? "blanks before and after"
                              : before        ? "a blank before"
                                              : "a blank after";
    return where + " the mnemonic " + std::string(m->name) +
           (before && after ? " make" : " makes") +
           " it unknown: the line compiles to nothing; start it in column 1 "
           "and follow it directly by ',' or the line end";
  }
  // The first word, ended by a blank, a tab or ';'.
  const std::string_view lead = TrimWhite(token);
  // Looks for a command followed by more text in the same token. "HOME ; top" gives the word HOME
  // and a rest that starts with ';', so the message is about the comment; "FROM x" gives FROM and
  // plain text, so it is about the comma.
  const size_t end = lead.find_first_of(" \t;");
  if (end != std::string_view::npos) {
    if (const Mnemonic* m = FindMnemonic(UpperCase(lead.substr(0, end)))) {
      const std::string_view tail = TrimWhite(lead.substr(end));
      if (!tail.empty() && tail.front() == ';') {
        return "the comment after " + std::string(m->name) +
               " is part of its first token: ';' starts a comment only at "
               "the start of a line, so the line compiles to nothing; put "
               "the comment on a line of its own";
      }
      return "text after the mnemonic " + std::string(m->name) +
             " without a comma makes it unknown: the line compiles to "
             "nothing; separate operands with ','";
    }
  }
  std::string why = "unknown command " + Show(UpperCase(token)) +
                    ": the line compiles to nothing";
  // The spelling search gets the trimmed token, as a blank at an end would count as a wrong
  // letter. A token of several words has the wrong length for most slips, so the plain advice
  // about ';' follows instead.
  if (const Mnemonic* m = NearMnemonic(UpperCase(lead))) {
    why += "; did you mean " + std::string(m->name) + "?";
  } else {
    why += "; start a comment line with ';'";
  }
  return why;
}

// The findings of operand k of a compiled line, read as kind.
void CheckOperand(const RoutineLine& l, FuncNum code, size_t k, OpKind kind,
                  bool last, std::vector<std::string>& out) {
  // k must be a valid index of both operands and operand_cuts, which the caller ensures only for
  // operands. The messages go out without file and line; CheckTokens adds them.
  const std::string& token = l.operands[k];
  const TokenCut& cut = l.operand_cuts[k];
  const std::string label = OperandLabel(code, k);
  if (cut.unclosed) {
    std::string text = label + " opens a " + std::string(1, cut.quote) +
                       " quote that is never closed: it runs to the line "
                       "end as " +
                       Show(token);
    // A number swallowed by an open quote still has a value, so the message gives it, converted in
    // the same way as for a closed operand.
    if (kind == OpKind::Number) {
      text += ", which reads as " + Number(ToInt16(NumVal(token)));
    }
    // When this is the last operand the command reads, nothing it would use is lost behind the
    // quote.
    if (!last) text += ", and the operands after it read as empty";
    out.push_back(text + "; close the quote");
  }
  // White space before an opening quote is dropped without a finding; only visible text is worth
  // one. This test stands before the return for unclosed quotes, so that text is reported in that
  // case as well.
  if (cut.quoted && !TrimWhite(cut.before).empty()) {
    out.push_back("the text " + Show(cut.before) + " before the quote of " +
                  label + " is dropped; quote the whole operand");
  }
  if (cut.quoted && !TrimWhite(cut.after).empty()) {
    out.push_back("the text " + Show(cut.after) +
                  " after the closing quote of " + label +
                  " is dropped up to the next ','; a comma missing?");
  }
  // An open quote takes in the rest of the line, so a ';' or odd digits inside it are results of
  // that one mistake and get no finding of their own.
  if (cut.unclosed) return;
  // A ';' after a blank, or at the start of a name, begins what was meant
  // as a comment (a marker may well be ';').
  const size_t semi = token.find(';');
  // In "5 ; width" the ';' at index 2 follows a blank and counts as a comment, in "a;b" it does
  // not. Inside quotes it is taken as meant.
  const bool comment =
      !cut.quoted && semi != std::string::npos &&
      ((semi > 0 && (token[semi - 1] == ' ' || token[semi - 1] == '\t')) ||
       (kind == OpKind::OptText && TrimWhite(token).front() == ';'));
  // Text operands end here; what follows is about the value of a number.
  if (kind != OpKind::Number) {
    if (comment) {
      out.push_back(label + " is " + Show(token) +
                    ": ';' starts a comment only at the start of a line, so "
                    "the comment is part of the operand; put it on a line "
                    "of its own");
    }
    return;
  }
  const std::string reads = Number(ToInt16(NumVal(token)));
  // A comment after a number leaves the value intact, so the message says so. With no number in
  // front of the ';' the next branch reports the token as no number instead.
  if (comment && StartsWithNumber(token)) {
    out.push_back(label + " " + Show(token) +
                  " holds a comment: ';' starts one only at the start of a "
                  "line (the number still reads as " +
                  reads + "); put it on a line of its own");
  } else if (!token.empty() && !StartsWithNumber(token)) {
    out.push_back(label + " " + Show(token) + " is no number: it reads as 0");
  } else if (!token.empty()) {
    // Rounds before comparing, because the rounded value is what has to fit: 32767.4 becomes 32767
    // and passes, 32767.5 becomes 32768 and is reported.
    const double v = std::nearbyint(NumVal(token));
    if (v > 32767 || v < -32768) {
      out.push_back(label + " " + Show(token) +
                    " lies outside -32768 to 32767: it reads as " + reads);
    }
  }
}

// The findings of the number of operands a compiled line gives.
void CheckOperandCount(const RoutineLine& l, const Mnemonic& m,
                       const std::vector<OpKind>& kinds,
                       std::vector<std::string>& out) {
  // Covers both directions: operands beyond what the command reads, which are ignored, and
  // operands it reads but the line does not give.
  const std::string name(m.name);
  const std::vector<std::string_view> names = OperandNames(m.code);
  const int reads = static_cast<int>(kinds.size());
  if (l.given > reads) {
    std::string text = name + " reads " + Number(reads) +
                       (reads == 1 ? " operand" : " operands");
    if (!names.empty()) {
      text += " (";
      for (size_t k = 0; k < names.size(); ++k) {
        text += (k > 0 ? ", " : "") + std::string(names[k]);
      }
      text += ")";
    }
    text += "; the line gives " + Number(l.given) + ": " + Show(l.rest) +
            " is ignored";
    // The surplus is often a comment set behind a comma, so that case gets its own hint.
    const std::string_view rest = TrimWhite(l.rest);
    if (!rest.empty() && rest.front() == ';') {
      text += " (';' starts a comment only at the start of a line)";
    }
    out.push_back(text);
  }
  // Missing numbers and texts: a missing name is no fault, the FIND and SKIP
  // counts have a finding of their own, and after an unclosed quote that
  // finding says it.
  if (Unclosed(l)) return;
  std::vector<std::string> missing;
  bool number = false, text = false;
  // Starts at the first operand the line does not give. When the line gives enough or too many,
  // the loop does not run and nothing is missing.
  for (int k = l.given; k < reads; ++k) {
    if (kinds[k] == OpKind::OptText) continue;
    // Operand 1 is the count of FIND and SKIP, which CheckEntries judges by its compiled value.
    if ((m.code == FuncNum::Find || m.code == FuncNum::Skip) && k == 1) {
      continue;
    }
    // Indexes without a test: OperandNames must list a name for every number or text operand a
    // command reads. A new command with such operands needs its case there.
    missing.emplace_back(names[k]);
    (kinds[k] == OpKind::Number ? number : text) = true;
  }
  if (missing.empty()) return;
  std::string list;
  // Joins three names as "a, b and c": nothing before the first, " and " before the last, a comma
  // otherwise.
  for (size_t k = 0; k < missing.size(); ++k) {
    list += (k == 0 ? "" : k + 1 == missing.size() ? " and " : ", ") +
            missing[k];
  }
  // A missing number reads as 0 and a missing text as empty; with both kinds missing the message
  // names both.
  const std::string reads_as = number && text ? "empty or 0"
                               : number       ? "0"
                                              : "empty";
  out.push_back(name + " lacks its " + list + ": " +
                (missing.size() == 1 ? "it reads" : "they read") + " as " +
                reads_as);
}

// The findings of one compiled line's tokens.
void CheckTokens(const std::string& file, const RoutineLine& l,
                 std::vector<Finding>& out) {
  // The lookup uses the token untrimmed, only in upper case, so a name with white space around it
  // finds nothing and the line is skipped here.
  const Mnemonic* m = FindMnemonic(UpperCase(l.mnemonic));
  if (m == nullptr) return;
  const std::vector<OpKind> kinds = ReadKinds(*m);
  std::vector<std::string> texts;
  // Operands past the ones the command reads are left to CheckOperandCount, since there is no kind
  // to check them against.
  for (size_t k = 0; k < l.operands.size() && k < kinds.size(); ++k) {
    CheckOperand(l, m->code, k, kinds[k], k + 1 == kinds.size(), texts);
  }
  CheckOperandCount(l, *m, kinds, texts);
  for (std::string& text : texts) out.push_back({file, l.number, std::move(text)});
}

// The entry that each compiled line gave, by index: its line number.
std::vector<int64_t> EntryLines(const Program& prog, const LoadTrace& trace) {
  // An entry that no trace line claims keeps 0, which EntryAt takes as "line not known".
  std::vector<int64_t> lines(static_cast<size_t>(prog.RecCount()), 0);
  for (const RoutineLine& l : trace.lines) {
    // The range test guards the index: a line whose entry is negative or past the end of the
    // program is passed over.
    if (l.use == LineUse::kEntry && l.entry >= 0 &&
        l.entry < prog.RecCount()) {
      lines[static_cast<size_t>(l.entry)] = l.number;
    }
  }
  return lines;
}

// The line that gave each entry, by index (null when not known).
std::vector<const RoutineLine*> EntrySources(const Program& prog,
                                             const LoadTrace& trace) {
  // The pointers lead into trace.lines and hold only while that vector is unchanged.
  std::vector<const RoutineLine*> of(static_cast<size_t>(prog.RecCount()),
                                     nullptr);
  for (const RoutineLine& l : trace.lines) {
    if (l.use == LineUse::kEntry && l.entry >= 0 &&
        l.entry < prog.RecCount()) {
      of[static_cast<size_t>(l.entry)] = &l;
    }
  }
  return of;
}

std::string_view NameOf(FuncNum code) { return CommandOf(code).name; }

// The scan position (ScanPos) and the end of the last capture (LastEnd)
// carry over from line to line: which entries read the one and set either.
// LNLT and LNRT move the position they find, so they read it too.
bool ReadsScanPos(const Program& prog, int64_t i) {
  switch (prog.Func(i)) {
    case FuncNum::Aftr:
    case FuncNum::Bfor:
    case FuncNum::From:
    case FuncNum::Lnlt:
    case FuncNum::Lnrt:
      return true;
    case FuncNum::Mstr:
      // MSTR depends on the position only where one of its two columns is 0, the value that stands
      // for the current position; with two real columns it cuts from fixed places.
      return prog.Op(i, 2) == 0 || prog.Op(i, 3) == 0;
    default:
      return false;
  }
}

bool SetsLastEnd(FuncNum f) {
  switch (f) {
    case FuncNum::Aftr:
    case FuncNum::Bfor:
    case FuncNum::From:
    case FuncNum::Each:
    case FuncNum::Upto:
    case FuncNum::Onup:
      return true;
    default:
      return false;
  }
}

// Whatever sets the end of the last capture sets the scan position too, but not the reverse: after
// HOME an UPTO still starts from the old capture end. A new capture command belongs in SetsLastEnd
// and is then covered here as well.
bool SetsScanPos(FuncNum f) {
  return SetsLastEnd(f) || f == FuncNum::Home || f == FuncNum::Lend ||
         f == FuncNum::Lnlt || f == FuncNum::Lnrt;
}

// Per entry: the UNTL of the UNTL ... UEND loop around it, whose later
// lines start after that UNTL, or -1. A UEND repeats from its nearest
// earlier UNTL, so entry i lies in a loop exactly when the first UEND after
// it comes before the next UNTL; the loop is then the nearest UNTL before
// it.
std::vector<int64_t> Loops(const Program& prog) {
  // Two passes: backwards to learn whether a UEND closes what lies before it, forwards to find the
  // UNTL. With UNTL, FROM, UEND, HOME as entries 0 to 3, only entry 1 gets loop 0; the UNTL, the
  // UEND and the HOME stay at -1.
  const int64_t n = prog.RecCount();
  std::vector<int64_t> loop(static_cast<size_t>(n), -1);
  bool uend_next = false;  // seen from the end: a UEND before any UNTL
  std::vector<uint8_t> closed(static_cast<size_t>(n), 0);
  for (int64_t i = n - 1; i >= 0; --i) {
    // Stored before the entry itself is looked at, so a UEND does not count as its own closing and
    // an UNTL still sees what follows it.
    closed[static_cast<size_t>(i)] = uend_next ? 1 : 0;
    if (prog.Func(i) == FuncNum::Uend) uend_next = true;
    if (prog.Func(i) == FuncNum::Untl) uend_next = false;
  }
  int64_t untl = -1;
  for (int64_t i = 0; i < n; ++i) {
    if (untl >= 0 && closed[static_cast<size_t>(i)]) {
      loop[static_cast<size_t>(i)] = untl;
    }
    // Updated last, so an UNTL is not placed inside the loop it opens.
    if (prog.Func(i) == FuncNum::Untl) untl = i;
  }
  return loop;
}

void CheckCarried(const Program& prog, const std::vector<int64_t>& lines,
                  const std::string& file, std::vector<Finding>& out) {
  const std::vector<int64_t> loops = Loops(prog);
  int64_t scan_setter = -1, end_setter = -1;  // the latest before entry i
  for (int64_t i = 0; i < prog.RecCount(); ++i) {
    const FuncNum f = prog.Func(i);
    const bool scan = ReadsScanPos(prog, i);
    const bool end = f == FuncNum::Upto || f == FuncNum::Onup;
    const int64_t loop = loops[static_cast<size_t>(i)];
    // One comparison serves both cases. Outside a loop it is "setter > -1", true once a setter was
    // seen. In a loop opened by entry 4, a setter at 2 does not count, as later rounds start after
    // the UNTL, while one at 5 does.
    const bool scan_set = scan_setter > loop;
    const bool end_set = end_setter > loop;
    // Has to come after the two tests above: FROM reads the position and sets it, and would
    // otherwise count as its own setter. It also means that a chain of captures gets one finding,
    // at its first command.
    if (SetsScanPos(f)) scan_setter = i;
    if (SetsLastEnd(f)) end_setter = i;
    if (!scan && !end) continue;
    const std::string name(NameOf(f));
    const std::string previous =
        loop < 0 ? "the previous line" : "the loop's previous line";
    const std::string before =
        loop < 0 ? "before it on the pass"
                 : "between the UNTL of line " +
                       Number(lines[static_cast<size_t>(loop)]) + " and it";
    std::string text;
    // UPTO and ONUP start from the end of the last capture, not from the scan position, so a HOME
    // before them does not help and only end_setter matters.
    if (end && !end_set) {
      text = name + " has no capture " + before +
             ": it starts where the last capture of " + previous +
             " ended (HOME does not reset that); cut the first field with "
             "FROM, AFTR, BFOR or EACH";
    } else if (scan && !scan_set) {
      text = name + " reads the scan position, which carries over from " +
             previous + " (no HOME, LEND or capture " + before + "): ";
      // The finding is the same for these commands, but its effect and its cure differ.
      switch (f) {
        case FuncNum::From:
          text += "it searches after wherever the last captures stopped; "
                  "put HOME and LNRT,-1 before it to search from column 1";
          break;
        case FuncNum::Aftr:
        case FuncNum::Bfor:
          text += "it starts wherever the last captures stopped and finds "
                  "nothing at position 0 (the first line); put HOME before "
                  "it";
          break;
        case FuncNum::Mstr:
          text += "its column 0 is wherever the last captures stopped; put "
                  "HOME or a capture before it";
          break;
        default:
          text += "it moves on from there, so the position drifts from "
                  "line to line; put HOME before it";
          break;
      }
    }
    if (!text.empty()) out.push_back({file, lines[static_cast<size_t>(i)], text});
  }
}

// The guards that jump by their Op1 (ONST and NOST take no jump).
bool IsGuardWithJump(FuncNum f) {
  // Asks the command table instead of naming the commands. The test of the first operand's kind is
  // what leaves out guards whose first operand is a name.
  const Mnemonic& m = CommandOf(f);
  return m.Has(fact::kControl) && m.Has(fact::kGetsText) &&
         m.ops[0] == OpKind::Number;
}

// "HOME (line 7)": the entry's command and its line.
std::string EntryAt(const Program& prog, const std::vector<int64_t>& lines,
                    int64_t j) {
  const int64_t line = lines[static_cast<size_t>(j)];
  std::string s(NameOf(prog.Func(j)));
  if (line > 0) s += " (line " + Number(line) + ")";
  return s;
}

void CheckDate(const Program& prog, int64_t i, const std::string& file,
               int64_t line, std::vector<Finding>& out) {
  // A negative operand marks a pattern that was not given, so there is no text to read and the
  // other checks are skipped.
  if (prog.Op(i, 1) < 0) {
    out.push_back({file, line,
                   "DATE has no pattern: every value becomes 0/0/0 0:0:0; "
                   "give one such as 'M2/D2/Y4 H2:N2:S2'"});
    return;
  }
  const std::string_view pattern = prog.Text(i, 1);
  const DatePatternReading reading = ReadDatePattern(pattern);
  std::vector<std::string> unknown;
  for (size_t r : reading.literals) {
    // A code takes two bytes, so the last byte of the pattern cannot begin one.
    if (r + 1 >= pattern.size()) continue;
    const char a = UpperByte(pattern[r]);
    const char b = UpperByte(pattern[r + 1]);
    const bool letter = a >= 'A' && a <= 'Z';
    // A letter read as a literal is suspicious when a digit or the same letter follows, as in Y3
    // or MM. Other letters may well be meant as literal text.
    if (letter && ((b >= '0' && b <= '9') || b == a)) {
      const std::string pair{pattern[r], pattern[r + 1]};
      // A pair that occurs several times is listed once, in the case it was typed.
      if (std::find(unknown.begin(), unknown.end(), pair) == unknown.end()) {
        unknown.push_back(pair);
      }
    }
  }
  if (!unknown.empty()) {
    std::string list;
    for (size_t k = 0; k < unknown.size(); ++k) {
      list += (k > 0 ? ", " : "") + Show(unknown[k]);
    }
    out.push_back({file, line,
                   "DATE pattern " + Show(pattern) + ": " + list +
                       (unknown.size() == 1 ? " is no code" : " are no codes") +
                       ", so each first letter is a literal that skips the "
                       "text up to that letter; the codes are D1 D2 D3 D4 M1 "
                       "M2 M3 M4 Y2 Y4 H1 H2 N1 N2 S1 S2 S3 S4 AP AM"});
  } else if (!reading.year) {
    out.push_back({file, line,
                   "DATE pattern " + Show(pattern) +
                       " reads no year (no Y2 or Y4): every date gets year "
                       "0"});
  }
}

}  // namespace

// The names stand in the order of the operands on the line, and the messages use them as they are.
// CheckOperandCount indexes the list by operand, so it must not be shorter than the number and
// text operands of the command; a command missing here is one whose operands have no names.
std::vector<std::string_view> OperandNames(FuncNum code) {
  switch (code) {
    case FuncNum::Ongo:
    case FuncNum::Onea:
    case FuncNum::Onfi:
    case FuncNum::Onun:
    case FuncNum::Nogo:
    case FuncNum::Noea:
    case FuncNum::Nofi:
    case FuncNum::Noun:
      return {"jump"};
    case FuncNum::Find:
    case FuncNum::Skip:
      return {"text", "count", "name"};
    case FuncNum::Untl:
      return {"text"};
    case FuncNum::Opts:
      return {"switch", "value"};
    case FuncNum::Onst:
    case FuncNum::Nost:
    case FuncNum::True:
      return {"name"};
    case FuncNum::Lnlt:
    case FuncNum::Lnrt:
      return {"columns"};
    case FuncNum::Aftr:
    case FuncNum::From:
      return {"start marker", "end marker", "name"};
    case FuncNum::Bfor:
      return {"end marker", "start marker", "name"};
    case FuncNum::Each:
    case FuncNum::Last:
      return {"trigger", "start marker", "end marker", "name"};
    case FuncNum::Line:
      return {"trigger", "name"};
    case FuncNum::Mstr:
      return {"start column", "end column", "name"};
    case FuncNum::Next:
      return {"lines ahead", "start marker", "end marker", "name"};
    case FuncNum::Prev:
      return {"lines back", "start marker", "end marker", "name"};
    case FuncNum::Upto:
    case FuncNum::Onup:
      return {"end marker", "name"};
    case FuncNum::Xist:
      return {"text", "first line", "last line", "name"};
    case FuncNum::Apnd:
    case FuncNum::Ignr:
      return {"count"};
    case FuncNum::Frst:
      return {"count", "name"};
    case FuncNum::Date:
      return {"pattern"};
    case FuncNum::Lkup:
      return {"result column", "key column", "lookup file", "name"};
    case FuncNum::Slct:
      return {"base", "text when none matches", "items", "name"};
    case FuncNum::Valu:
      return {"fallback", "notation"};
    case FuncNum::Conc:
      return {"offsets"};
    default:
      return {};
  }
}

// Accepts a slash or dash, a letter, then one more letter or any number of digits, and after that
// the end or a colon. /X1:yes, -h and /of pass. /tmp fails, as its third letter is no colon, and
// /f:a/b fails because a later slash makes it look like a path.
bool LooksLikeSwitch(std::string_view w) {
  if (w.size() < 2 || (w[0] != '/' && w[0] != '-')) return false;
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!letter(w[1])) return false;
  size_t k = 2;
  // Either one letter or a run of digits, not both: /ab1 stops at the 1, which is neither the end
  // nor a colon.
  if (k < w.size() && letter(w[k])) {
    ++k;
  } else {
    while (k < w.size() && digit(w[k])) ++k;
  }
  if (k == w.size()) return true;
  return w[k] == ':' && w.find('/', k) == std::string_view::npos;
}

// Follows the file in reading order: the option lines, the lines between the sections, then the
// routine list. Of the list checks only the first gap is reported, since nothing after it was
// read.
std::vector<Finding> CheckConfig(
    const LoadTrace& trace, const std::string& config_path,
    const std::map<std::string, std::string>& typed,
    std::string_view routine_name, bool from_list) {
  std::vector<Finding> out;
  auto add = [&](int64_t line, std::string text) {
    out.push_back({config_path, line, std::move(text)});
  };
  // Without the section nothing else in the file was used, so any further finding would only
  // repeat this one.
  if (trace.options_line == 0) {
    add(1,
        "no [OPTIONS] line: the whole file is read looking for it, so no "
        "routine is found; put an [OPTIONS] line (it may stand alone, "
        "followed by a blank line) before [ROUTINES]");
    return out;
  }
  // The lines of the options section.
  bool cut_off = false;
  int64_t ended = 0;  // the blank line that ended the section
  for (const auto& [number, raw] : trace.option_lines) {
    // Tests run on the trimmed, upper-cased copy, while the messages show the line as it was
    // typed.
    const std::string line = UpperCase(Trim(raw));
    if (line.empty()) {
      ended = number;
      continue;
    }
    // After a section header inside the options, the lines up to the next blank line are other
    // content; checking them as KEY=VALUE would bury the real finding.
    if (cut_off || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string text = Show(Trim(raw)) +
                         " is read as an option line: [OPTIONS] ends only "
                         "at a blank line";
      if (line == "[ROUTINES]") {
        text += ", so the routine list is never found";
      }
      add(number, text + "; put a blank line before it");
      cut_off = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      add(number, "no '=' in " + Show(Trim(raw)) +
                      ": the option line is ignored; write KEY=VALUE");
      continue;
    }
    const std::string_view key = std::string_view(line).substr(0, eq);
    const std::string_view value = std::string_view(line).substr(eq + 1);
    if (!KnownKey(key, value)) {
      const std::string_view bare = Trim(key);
      // Tries the key again without its blanks. "OUTPUTFORMAT =4" is known only in that form, so
      // the message can name the blank as the cause; a key unknown in both forms is reported as
      // such.
      if (bare != key && KnownKey(bare, value)) {
        add(number, "the blank before '=' is part of the key " + Show(key) +
                        ", which is no key: the line is ignored; write " +
                        std::string(bare) + "=" + std::string(Trim(value)));
      } else {
        add(number, "unknown key " + Show(key) + ": the line is ignored");
      }
      continue;
    }
    if (!value.empty() && value.front() == ' ') {
      add(number, "the blank after '=' is part of the value " + Show(value) +
                      "; write " + std::string(key) + "=" +
                      std::string(Trim(value)));
    }
    const std::string_view prefix = SwitchOfKey(key);
    auto it = typed.find(std::string(prefix));
    // Reached only for a key the reader applies. With /O:4 typed and OUTPUTFORMAT=0 in the file,
    // the message says that the line replaces /O:4.
    if (!prefix.empty() && it != typed.end()) {
      add(number, std::string(Trim(raw)) + " replaces " + Plain(it->second) +
                      ": a Lorvex.Ini key wins over the switch; remove the "
                      "key to let the switch count");
    }
  }
  // Option lines after the blank line that ended the section.
  for (const auto& [number, raw] : trace.between_lines) {
    const std::string line = UpperCase(Trim(raw));
    const size_t eq = line.find('=');
    // The order of the tests matters: an empty line has no '=', so front() is never called on it.
    // Without a blank line that ended the section, there is nothing to measure these lines
    // against.
    if (ended == 0 || eq == std::string::npos || line.front() == ';') {
      continue;
    }
    // Lines between the sections may hold anything; only one that would have worked as an option
    // is worth a finding.
    if (KnownKey(std::string_view(line).substr(0, eq),
                 std::string_view(line).substr(eq + 1))) {
      add(number, Show(Trim(raw)) + " stands after the blank line " +
                      Number(ended) +
                      " that ended [OPTIONS]: it is never read; move it up");
    }
  }
  // The routine list.
  if (!from_list) {
    // The routine file was named on the command line: the list is not read.
  } else if (trace.routines_line == 0) {
    // A header caught inside the options has already been reported as the reason why the list is
    // missing.
    if (!cut_off) {
      // A missing line has no number of its own, so the finding goes to the last line known to
      // have been read.
      const int64_t last =
          !trace.between_lines.empty() ? trace.between_lines.back().first
          : !trace.option_lines.empty() ? trace.option_lines.back().first
                                        : trace.options_line;
      add(last, "no [ROUTINES] line after [OPTIONS]: no routine is found");
    }
  } else if (trace.functions_line == 0) {
    add(trace.routines_line,
        "no FUNCTIONS line after [ROUTINES]: the routine list is never read; "
        "put a FUNCTIONS line before the entries");
  } else if (trace.entry_line == 0) {
    const std::string wanted = UpperCase(routine_name);
    for (const ListEntry& e : trace.entries) {
      // No entry matched, so a name that equals the wanted one once trimmed can differ only by its
      // blanks. The test for an empty name keeps entries of blanks from matching a /F: that was
      // not given.
      if (UpperCase(Trim(e.name)) == wanted && !wanted.empty()) {
        add(e.line, "the entry's name " + Show(e.name) +
                        " holds blanks, which count: /F:" + Plain(wanted) +
                        " does not match it; remove them");
      }
    }
    if (routine_name.empty()) {
      // Concerns the command line, so it has neither a file nor a line.
      out.push_back({"", 0,
                     "no /F:NAME on the command line: only a routine list "
                     "entry of no name matches"});
    }
  } else if (!trace.routine_opened) {
    for (const ListEntry& e : trace.entries) {
      if (e.line != trace.entry_line) continue;
      std::string text = "the routine file " + Show(e.file, kWhole) +
                         " of this entry cannot be opened (looked for as " +
                         Show(trace.routine_path, kWhole) + ")";
      // The trimmed name differs, so blanks were part of the name that was looked for; the quotes
      // around it in the message make them visible.
      if (Trim(e.file) != e.file) {
        text += "; the blanks around the name are part of it";
      }
      add(e.line, text);
    }
  }
  return out;
}

std::vector<Finding> CheckRoutineLines(const LoadTrace& trace,
                                       std::string_view routine_name) {
  std::vector<Finding> out;
  const std::string& file = trace.routine_path;
  // The header was found but nothing follows it, so the checks below would have no lines to look
  // at.
  if (trace.header_line != 0 && trace.lines.empty()) {
    out.push_back({file, trace.header_line,
                   "the header of routine " + Plain(routine_name) +
                       " is the file's last line: a routine needs lines "
                       "after it"});
    return out;
  }
  // entries tells that at least one line compiled, cut_short that a blank line was already blamed
  // for lost commands. Together they decide on the last finding.
  bool entries = false, cut_short = false;
  for (size_t k = 0; k < trace.lines.size(); ++k) {
    const RoutineLine& l = trace.lines[k];
    switch (l.use) {
      case LineUse::kEntry:
        entries = true;
        CheckTokens(file, l, out);
        break;
      case LineUse::kUnknown:
        out.push_back({file, l.number, WhyNoEntry(l)});
        break;
      case LineUse::kLastLine:
        out.push_back({file, l.number,
                       "the file's last line is never compiled, so " +
                           Show(l.text) +
                           " is lost; end the file with a blank line"});
        break;
      case LineUse::kBlankEnd: {
        // A blank line that ends the routine before command lines.
        if (cut_short) break;
        int64_t first = 0, last = 0, count = 0;
        for (size_t j = k + 1; j < trace.lines.size(); ++j) {
          const RoutineLine& after = trace.lines[j];
          if (after.use == LineUse::kAfterEnd && MnemonicIn(after.mnemonic)) {
            if (first == 0) first = after.number;
            last = after.number;
            ++count;
          }
        }
        // With no command after it, the blank line is the normal end of a routine and gets no
        // finding.
        if (count > 0) {
          cut_short = true;
          out.push_back(
              {file, l.number,
               "this blank line ends routine " + Plain(routine_name) +
                   ": the " +
                   (count == 1 ? "command line " + Number(first) +
                                     " after it is"
                               : Number(count) + " command lines after it "
                                     "(lines " + Number(first) + " to " +
                                     Number(last) + ") are") +
                   " never compiled; delete the blank line (a ';' line may "
                   "space out a routine)"});
        }
        break;
      }
      default:
        break;
    }
  }
  // When a blank line cut the routine off before its first command, that finding explains the
  // empty routine and this one is left out.
  if (!entries && !cut_short) {
    out.push_back({file, trace.header_line,
                   "routine " + Plain(routine_name) +
                       " has no entries: every line is read and nothing is "
                       "written"});
  }
  return out;
}

std::vector<Finding> CheckEntries(
    const Program& prog, const LoadTrace& trace,
    const std::function<bool(std::string_view name)>& opens) {
  std::vector<Finding> out;
  const std::string& file = trace.routine_path;
  // Both lists have one slot per entry: lines for the number a finding carries, sources for the
  // text that was typed.
  const std::vector<int64_t> lines = EntryLines(prog, trace);
  const std::vector<const RoutineLine*> sources = EntrySources(prog, trace);
  const int64_t count = prog.RecCount();
  for (int64_t i = 0; i < count; ++i) {
    const FuncNum f = prog.Func(i);
    const std::string name(NameOf(f));
    const int64_t line = lines[static_cast<size_t>(i)];
    auto add = [&](std::string text) {
      out.push_back({file, line, std::move(text)});
    };
    const int32_t op1 = prog.Op(i, 1);
    switch (f) {
      case FuncNum::Find:
      case FuncNum::Skip: {
        const int32_t n = prog.Op(i, 2);
        if (n >= 1) break;
        const RoutineLine* l = sources[static_cast<size_t>(i)];
        // A count left out and a typed 0 both compile to 0, so the message goes back to the typed
        // operand to tell the two apart.
        const bool given = l != nullptr && l->operands.size() > 1 &&
                           !TrimWhite(l->operands[1]).empty();
        const std::string what =
            given ? name + " with count " + Number(n) : name + " without a count";
        // The same count has different effects: SKIP does nothing, FIND with 0 sets its flag on
        // every line, and FIND with a negative count never sets it.
        if (f == FuncNum::Skip) {
          add(what + " searches nothing and reads no line on: it does "
                     "nothing; give a count of 1 or more");
        } else if (n == 0) {
          add(what + " searches nothing and sets the FIND flag on every "
                     "line: it matches every line (and the empty one after "
                     "the last); write FIND,TEXT,1");
        } else {
          add(what + " searches nothing and never sets the FIND flag; give "
                     "a count of 1 or more");
        }
        break;
      }
      case FuncNum::Apnd:
      case FuncNum::Frst:
      case FuncNum::Ignr:
        if (op1 < 1) {
          add(name + "," + Number(op1) + (op1 < 0 ? " counts as 0 and" : "") +
              " takes no entries: " +
              (f == FuncNum::Ignr ? "it hides nothing"
                                  : "its field is always empty"));
        } else if (i + op1 > count - 1) {
          // These commands take the entries right after them. At entry 7 of 10 a count of 3 asks
          // for entries 8 to 10, but the last is 9, so only 2 follow.
          const int64_t left = count - 1 - i;
          add(name + "," + Number(op1) + " takes the next " + Number(op1) +
              " entries, but only " + Number(left) +
              (left == 1 ? " follows" : " follow") +
              ": the count runs past the end of the routine");
        }
        break;
      case FuncNum::Date:
      case FuncNum::Lkup:
      case FuncNum::Slct:
      case FuncNum::Valu: {
        // Tested first, because the next branch reads entry i + 1, which does not exist here.
        if (i + 1 >= count) {
          add(name + " is the last entry: it converts an empty text, as no "
                     "entry follows it to read from");
        } else if (!IsFieldCommand(prog.Func(i + 1)) &&
                   prog.Func(i + 1) != FuncNum::Conc) {
          add(name + " converts the text of the entry after it, " +
              EntryAt(prog, lines, i + 1) +
              ", which captures no field; put the capture right after " +
              name);
        }
        if (f == FuncNum::Date) CheckDate(prog, i, file, line, out);
        if (f == FuncNum::Lkup) {
          const std::string_view lookup = prog.Text(i, 3);
          // The caller supplies the test for opening, so this function touches no file itself. It
          // is called once for each LKUP, even when several name the same file.
          if (!opens(lookup)) {
            add("the lookup file " + Show(lookup, kWhole) +
                " cannot be opened: every key passes through upper-cased "
                "(a run warns once)");
          }
          if (prog.Op(i, 2) < 1) {
            add("LKUP key column " + Number(prog.Op(i, 2)) +
                " matches no line: every key passes through upper-cased");
          }
          if (op1 < 1) {
            add("LKUP result column " + Number(op1) +
                " gives an empty text for every key it finds");
          }
        }
        break;
      }
      case FuncNum::Conc: {
        // One finding per kind of item that names no text: the first such
        // item and how many more there are.
        struct Kind {
          std::string first;
          // Counts the items after the first: -1 means none seen, 0 only the first, 2 the first
          // and two more.
          int64_t more = -1;
        };
        Kind zero, before, textless;
        const std::string_view list = prog.Text(i, 1);
        size_t from = 0;
        // The end is tested at the bottom, so an empty list still gives one item and a closing ';'
        // gives an empty last one.
        for (int64_t item = 1;; ++item) {
          const size_t semi = list.find(';', from);
          const std::string_view part = list.substr(
              from, semi == std::string_view::npos ? std::string_view::npos
                                                   : semi - from);
          // The sign is dropped: 2 and -2 both mean two entries back from this CONC.
          const int64_t k = ToInt16(std::fabs(NumVal(part)));
          Kind* kind = nullptr;
          std::string what = "CONC item " + Number(item) + " " + Show(part);
          // An operand that is empty as a whole is not reported here; an empty item between
          // semicolons is.
          if (k == 0 && !list.empty()) {
            kind = &zero;
          } else if (k > i) {
            // At entry 3 an offset of 3 reaches entry 0 and is valid, while 4 reaches past the
            // start. This test must come before the next one, which would otherwise ask for a
            // negative entry.
            kind = &before;
          } else if (k > 0 && !HasFact(prog.Func(i - k), fact::kGetsText)) {
            kind = &textless;
            what += " names " + EntryAt(prog, lines, i - k);
          }
          // Raising the count from -1 to 0 marks the first item of its kind, the only one whose
          // text is kept.
          if (kind != nullptr && ++kind->more == 0) kind->first = what;
          if (semi == std::string_view::npos) break;
          from = semi + 1;
        }
        auto report = [&](const Kind& kind, const std::string& says) {
          if (kind.more < 0) return;
          std::string text = kind.first;
          if (kind.more > 0) {
            text += " (and " + Number(kind.more) + " more like it)";
          }
          add(text + says);
        };
        report(zero, " is 0, empty or no number: it appends the text built "
                     "so far once more");
        report(before, " reaches back past entry 0 (this CONC is entry " +
                           Number(i) + "): it appends nothing");
        report(textless, ", which never holds a text: it appends nothing");
        break;
      }
      default:
        if (IsGuardWithJump(f)) {
          // A jump counts from the guard itself. With 10 entries a guard at 7 may jump by 3 to 10,
          // the place just after the last entry, without a finding; 4 leads to 11 and is reported.
          const int64_t to = i + op1;
          if (op1 == 0) {
            add(name + " with jump 0 never jumps: it does nothing");
          } else if (to < 0 || to > count) {
            add(name + "," + Number(op1) + " jumps to entry " + Number(to) +
                (to < 0 ? ", before the first entry"
                        : ", past the end of the routine") +
                " (entries 0 to " + Number(count - 1) +
                ", one per compiled line): success ends the pass");
          }
        }
        break;
    }
  }
  CheckCarried(prog, lines, file, out);
  // CheckCarried adds its findings after those of the loop, so they are merged by line here. The
  // stable sort keeps several findings of one line in the order they were made.
  std::stable_sort(out.begin(), out.end(),
                   [](const Finding& a, const Finding& b) {
                     return a.line < b.line;
                   });
  return out;
}

std::vector<Finding> CheckRunFiles(const Settings& s,
                                   const std::vector<std::string>& inputs,
                                   const FileProbe& probe) {
  std::vector<Finding> out;
  auto add = [&](std::string text) { out.push_back({"", 0, std::move(text)}); };
  const std::string& source = s.SourceFile;
  FileInfo src;
  // Standard input and a source that was not given have nothing to probe, so src keeps its initial
  // values.
  if (!source.empty() && source != "-") {
    src = probe(source);
    std::string text;
    if (!src.exists) {
      text = "the source file " + Show(source, kWhole) + " does not exist";
    } else if (src.directory) {
      text = "the source " + Show(source, kWhole) + " is a folder";
    } else if (!src.readable) {
      text = "the source file " + Show(source, kWhole) + " cannot be read";
    }
    if (!text.empty()) {
      // An unknown switch becomes a plain word and thus a file name, so a source that does not
      // open and looks like a switch gets this hint.
      if (LooksLikeSwitch(source)) text += " (a mistyped switch?)";
      add(text + ": a run stops with \"ERROR! Opening Source File\"");
    }
  }
  const std::string& output = s.OutputFile;
  // Standard output needs no file, so none of the checks below apply.
  if (output == "-" || UpperCase(output) == "CONS:") return out;
  if (LooksLikeSwitch(output)) {
    add("the output file " + Show(output, kWhole) +
        " looks like a mistyped switch (a switch is /LETTER: with its "
        "colon): a run writes the records to a file of that name");
  }
  const FileInfo dst = probe(output);
  if (dst.exists && !dst.directory) {
    // The names are compared first, then device and inode, which also catches the same file under
    // another path or through a link.
    if ((source != "-" && source == output) ||
        (src.exists && dst.device == src.device && dst.inode == src.inode)) {
      add("the output file " + Show(output, kWhole) +
          " is the source file: a run refuses it");
      return out;
    }
    // The same test for the other files a run reads, by identity alone. The first match ends the
    // checks, as the run stops there anyway.
    for (const std::string& in : inputs) {
      const FileInfo f = probe(in);
      if (f.exists && f.device == dst.device && f.inode == dst.inode) {
        add("the output file " + Show(output, kWhole) + " is " + Show(in, kWhole) +
            ", which the run reads: a run refuses it");
        return out;
      }
    }
  }
  if (dst.directory) {
    add("the output " + Show(output, kWhole) + " is a folder: a run cannot open it");
  } else if (!dst.exists) {
    // Finds the folder that would have to hold a new file: "out.csv" gives ".", "/out.csv" gives
    // "/", and "res/out.csv" gives "res". The root needs its own case, as the part before its
    // slash is empty.
    const size_t slash = output.rfind('/');
    const std::string dir =
        slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    const FileInfo d = probe(dir);
    if (!d.exists || !d.directory) {
      add("the folder of the output file " + Show(output, kWhole) +
          " does not exist: a run cannot create the file");
    }
  }
  return out;
}

}  // namespace lorvex
