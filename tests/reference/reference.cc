// The reference interpreter: the scan loop, the line window as a ring of
// WinTop + 1 slots, both read modes, every command, the record writer and
// every output format, written out step by step with copies everywhere.
// Shared with the program: the Program and Settings types, NumVal, ToInt16,
// UpperCase, NextToken, DecodeCStr and the date reader GetDateStr.
#include "tests/reference/reference.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "base/text.h"
#include "format/format.h"

namespace lorvex::reference {
namespace {

using std::string;

// Why a run stops before the source is done.
struct StopScan {};                      // UNTL on an empty line
struct OutOfSteps {};                    // the step budget is used up
struct TooLong { int64_t entry; };       // a built text passed max_text

// The commands that give a column of their own. CONC isn't among them: its text gets into a record
// when it stands right behind a converting entry, or through a later CONC that is itself used that
// way.
bool IsField(FuncNum f) {
  switch (f) {
    case FuncNum::Aftr: case FuncNum::Bfor: case FuncNum::Each:
    case FuncNum::From: case FuncNum::Last: case FuncNum::Line:
    case FuncNum::Mstr: case FuncNum::Next: case FuncNum::Prev:
    case FuncNum::Upto: case FuncNum::Xist: case FuncNum::Onup:
    case FuncNum::Fals: case FuncNum::True: case FuncNum::Onst:
    case FuncNum::Nost:
      return true;
    default:
      return false;
  }
}

// Each of these converts the text of the entry right behind it, so Field moves two entries on for
// it.
bool PlainIsConverting(FuncNum f) {
  return f == FuncNum::Date || f == FuncNum::Lkup || f == FuncNum::Slct ||
         f == FuncNum::Valu;
}

// IGNR has a count of members too, but it yields no value, so Field handles it apart.
bool PlainIsGroup(FuncNum f) { return f == FuncNum::Apnd || f == FuncNum::Frst; }

// The entries whose empty text is a failed capture to the look-back guards.
bool IsCapture(FuncNum f) {
  // FIND and SKIP belong here although no command stores a text for them. A look-back that reaches
  // one sees an empty text: ONGO then fails and NOGO succeeds.
  switch (f) {
    case FuncNum::Line: case FuncNum::Last: case FuncNum::Skip:
    case FuncNum::Find: case FuncNum::Each: case FuncNum::Bfor:
    case FuncNum::Upto: case FuncNum::From: case FuncNum::Next:
    case FuncNum::Prev: case FuncNum::Onup:
      return true;
    default:
      return false;
  }
}

string Upper(std::string_view s) { return UpperCase(s); }

// Takes off blanks alone. Tabs and other control characters at the ends stay.
string Trimmed(const string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

// 1-based column of needle in text at or after start, 0 for none; plain
// bytes. A start below 1 is column 1.
int64_t PlainSearch(const string& text, int64_t start, const string& needle) {
  const int64_t len = static_cast<int64_t>(text.size());
  // An empty text has no match, not even for an empty needle. This is why an empty trigger hits
  // every line except an empty one.
  if (len == 0) return 0;
  if (start < 1) start = 1;
  if (start > len) return 0;
  // An empty needle matches at the start column itself. Callers that loop go on from one column
  // further, so they walk to the end of the text and stop when the start passes it.
  if (needle.empty()) return start;
  const size_t at = text.find(needle, static_cast<size_t>(start - 1));
  return at == string::npos ? 0 : static_cast<int64_t>(at) + 1;
}

// At most len bytes from column start; columns outside the text are left
// out.
string Cut(const string& text, int64_t start, int64_t len) {
  if (len <= 0) return "";
  // The end is fixed before start is raised to 1, so columns left of the text use up length: start
  // -1 with length 4 on "abcd" covers -1 to 2 and gives "ab".
  int64_t end = start + len;  // one past the last column
  if (start < 1) start = 1;
  const int64_t tl = static_cast<int64_t>(text.size());
  if (end > tl + 1) end = tl + 1;
  if (start >= end) return "";
  return text.substr(static_cast<size_t>(start - 1),
                     static_cast<size_t>(end - start));
}

// An empty part doesn't count as contained, so an empty field separator can't force quotes around
// a column.
bool Contains(const string& text, const string& part) {
  return !part.empty() && text.find(part) != string::npos;
}

string Hex2(unsigned char c, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return string{digits[c >> 4], digits[c & 15]};
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

// C-style escaping; a hex digit right after a \xHH escape is escaped too.
string CEncode(const string& s) {
  string r;
  // A C hex escape has no fixed length, so a digit after it would be read as part of it. Byte 1
  // followed by "ab" becomes \x01\x61\x62: the escaped "a" makes the "b" need an escape as well.
  bool after_hex = false;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    bool hex = false;
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      case 7: r += "\\a"; break;
      case 8: r += "\\b"; break;
      case 12: r += "\\f"; break;
      case 11: r += "\\v"; break;
      default:
        if (c < 32 || c >= 127 || (after_hex && IsHexDigit(ch))) {
          r += "\\x" + Hex2(c, true);
          hex = true;
        } else {
          r += ch;
        }
    }
    after_hex = hex;
  }
  return r;
}

// Length of the strict UTF-8 sequence at s[i], 0 when there is none.
size_t Utf8At(const string& s, size_t i) {
  // Past the end this gives -1, which lies outside every range tested below, so a sequence cut off
  // by the end of the text counts as none.
  auto b = [&](size_t k) -> int {
    return k < s.size() ? static_cast<unsigned char>(s[k]) : -1;
  };
  auto cont = [&](size_t k, int lo = 0x80, int hi = 0xBF) {
    const int c = b(k);
    return c >= lo && c <= hi;
  };
  const int c = b(i);
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  // The narrower second byte after E0, and after F0 below, shuts out longer spellings of
  // characters that have a shorter form.
  if (c == 0xE0) return cont(i + 1, 0xA0, 0xBF) && cont(i + 2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
    return cont(i + 1) && cont(i + 2) ? 3 : 0;
  // A second byte above 9F would give a surrogate, which UTF-8 doesn't allow.
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0)
    return cont(i + 1, 0x90, 0xBF) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3)
    return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  // Keeps the value at or below U+10FFFF, the last code point.
  if (c == 0xF4)
    return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

string JsonText(const string& s) {
  string r;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      r += "\\\"";
    } else if (c == '\\') {
      r += "\\\\";
    } else if (c == 8) {
      r += "\\b";
    } else if (c == 9) {
      r += "\\t";
    } else if (c == 10) {
      r += "\\n";
    } else if (c == 12) {
      r += "\\f";
    } else if (c == 13) {
      r += "\\r";
    } else if (c < 32 || c == 127) {
      r += "\\u00" + Hex2(c, false);
    } else if (c < 128) {
      r += static_cast<char>(c);
    } else if (size_t n = Utf8At(s, i); n > 0) {
      r += s.substr(i, n);
      i += n;
      // i already stands behind the whole sequence, so the step of one at the end of the loop must
      // be left out.
      continue;
    } else {
      r += "\\u00" + Hex2(c, false);
    }
    ++i;
  }
  return r;
}

// The decimal text of a number: whole numbers as integers, others as the
// shortest text that reads back as the same value.
string NumberText(double v) {
  // The limit stays below the largest int64_t, about 9.22e18, as converting a larger double would
  // be undefined. 12.0 gives "12", and minus zero gives "0".
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e18) {
    return std::to_string(static_cast<int64_t>(v));
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return string(buf, res.ptr);
}

// fresh and passed differ for a line made current by LINC inside a pass: it is no longer fresh but
// hasn't been passed. If LDEC steps back over it, it still gets a pass of its own.
struct Slot {
  string text;
  bool is_line = false;  // a source line (not a text read past the end)
  bool fresh = false;    // read ahead and never the current line
  bool passed = false;   // a pass has started on it
};

// Runs one routine over one source. Go makes a pass for a line, Exec runs the entries, and each
// entry leaves its text in last_str_ under its own index, where guards, CONC and WriteRecord find
// it. Columns count from 1 and entries from 0. An object serves for one run, since the read
// position isn't set back, and the Input must outlive it because it is held by reference.
class Interp {
 public:
  // The settings are copied, so changes made by OPTS stay within this run. The members must stay
  // declared in this order: n_ and ring_ are built from p_, and last_str_ from n_.
  explicit Interp(const Input& in)
      : in_(in),
        p_(*in.prog),
        s_(in.settings),
        n_(p_.RecCount()),
        ring_(static_cast<size_t>(p_.WinTop + 1)),
        last_str_(static_cast<size_t>(n_)) {}

  Result Go();

 private:
  // ---- program access
  FuncNum Func(int64_t i) const {
    // An index outside the routine gives None, which lets Field and Name look at the entry behind
    // the last one without a check of their own.
    return i >= 0 && i < n_ ? p_.Func(i) : FuncNum::None;
  }
  // Operands count from 1 here: Op(i, 1) is what a routine stores in op[0], and a name is operand
  // 4.
  int64_t Op(int64_t i, int k) const { return p_.Op(i, k); }
  // A missing operand and a stored empty text look the same from here on.
  string Text(int64_t i, int k) const {
    const int32_t r = p_.Op(i, k);
    return r < 0 ? string() : p_.ParamStr[static_cast<size_t>(r)];
  }
  string LS(int64_t i) const {
    return i >= 0 && i < n_ ? last_str_[static_cast<size_t>(i)] : string();
  }
  // Counts every entry run and every line read. Backward jumps and LINC or LDEC loops therefore
  // end with OutOfSteps even when they read nothing new from the source.
  void Step() {
    if (++steps_ > in_.step_budget) throw OutOfSteps{};
  }

  // ---- search with the case rule
  int64_t Search(const string& text, int64_t start, const string& needle) const {
    // Any value but 0 means exact case. In the other branch the column found in the upper-case
    // copy is used on the line itself, so UpperCase must not change the length of a text.
    if (s_.CaseSensitive != 0) return PlainSearch(text, start, needle);
    return PlainSearch(Upper(text), start, Upper(needle));
  }

  // ---- reader
  string ReadLine(bool& is_line);
  void RemoveWhiteSpace(string& line) const;
  // ---- window
  int64_t WindowSlot(int64_t k) const {
    // k counts lines from the current one, negative for lines behind. One correction each way is
    // enough while k stays within the ring: with WinTop 3 and cur_ 3, k = 2 gives 5 and then slot
    // 1.
    int64_t s = cur_ + k;
    if (s > p_.WinTop) s -= p_.WinTop + 1;
    if (s < 0) s += p_.WinTop + 1;
    return s;
  }
  Slot& SlotAt(int64_t k) { return ring_[static_cast<size_t>(WindowSlot(k))]; }
  const string& Cur() { return SlotAt(0).text; }
  void ReadInto(Slot& slot);
  void NextLine();
  void StepBack();
  void ReadAhead(int64_t n);
  void ReadOneAhead();
  bool UnpassedAhead();
  bool LineRemains();

  // ---- commands
  int64_t Exec(int64_t i);
  int64_t Guard(int64_t i, bool success, bool jumps);
  bool LookBack(int64_t i, bool for_success) const;
  void FindSkip(int64_t i, bool is_find);
  void Opts(int64_t i);
  void Conc(int64_t i);
  void Aftr(int64_t i);
  void Bfor(int64_t i);
  void From(int64_t i);
  void Each(int64_t i);
  void Upto(int64_t i);
  void Onup(int64_t i);
  void LineCmd(int64_t i);
  void LastCmd(int64_t i);
  void Mstr(int64_t i);
  void NextCmd(int64_t i);
  void PrevCmd(int64_t i);
  void XistCmd(int64_t i);
  string Between(int64_t i, int64_t start, int64_t& end);
  // Turns a position counted from the line end into a column: the -1 that LEND leaves becomes 10
  // on a line of 10 bytes.
  void Normalise() { scan_pos_ += static_cast<int64_t>(Cur().size()) + 1; }
  void SetLS(int64_t i, const string& v) { last_str_[static_cast<size_t>(i)] = v; }

  // ---- records
  void WriteRecord(int64_t first, int64_t last);
  string Field(int64_t& index, int64_t last, int64_t* at, bool eval);
  string Name(int64_t at) const;
  string OwnName(int64_t at) const { return Text(at, 4); }
  string FormatField(string text) const;
  string Lookup(int64_t i);
  string Select(int64_t i) const;
  string Value(int64_t i) const;

  const Input& in_;
  const Program& p_;
  Settings s_;
  const int64_t n_;
  Result r_;
  int64_t steps_ = 0;
  // source
  size_t pos_ = 0;
  // Becomes true when a read meets the end of the source. Lines read ahead may still be waiting in
  // the ring then, so it doesn't mean that the scan is over.
  bool eos_ = false;
  // window
  std::vector<Slot> ring_;
  // Both -1 values are for the first NextLine, which makes slot 0 current with 0 lines behind it.
  int64_t cur_ = -1, behind_ = -1, ahead_ = 0;
  // scan state
  std::vector<string> last_str_;
  // Neither is set back between passes. scan_pos_ is a column, or counts from the line end when
  // negative. last_end_ is where the last capture ended, behind its end marker, and UPTO goes on
  // from there.
  int64_t scan_pos_ = 0, last_end_ = 0;
  bool each_ = false, find_ = false, until_ = false;
  std::set<string> warned_;
};

// ---------------------------------------------------------------- reader

string Interp::ReadLine(bool& is_line) {
  Step();
  // The read that meets the end still counts as a source line. "a\n" in text mode gives "a" and
  // then an empty line, and both get a pass. Reads after that give an empty text that isn't a
  // line.
  is_line = !eos_;
  if (eos_) return "";
  const string& src = in_.source;
  if (s_.ReadLineType == 0) {
    if (pos_ >= src.size() || src[pos_] == '\x1a') {
      eos_ = true;
      return "";
    }
    string line;
    while (pos_ < src.size()) {
      const char c = src[pos_];
      if (c == '\x1a') break;  // ends the line; the next read ends the source
      ++pos_;
      if (c == '\r') {
        // CR LF is one line end when the two bytes are neighbours. A NUL between them makes it
        // two, as the LF then ends a second, empty line.
        if (pos_ < src.size() && src[pos_] == '\n') ++pos_;
        return line;
      }
      if (c == '\n') return line;
      if (c != '\0') line += c;
    }
    return line;
  }
  // An empty terminator would be found at pos_ again and again without moving on, so it stands for
  // CR LF.
  const string term = s_.LineTerminator.empty() ? "\r\n" : s_.LineTerminator;
  const size_t at = src.find(term, pos_);
  string line;
  if (at != string::npos) {
    line = src.substr(pos_, at - pos_);
    pos_ = at + term.size();
  } else {
    line = src.substr(pos_);
    pos_ = src.size();
    // Here the end is known together with the last line. "a" without a terminator gives one line
    // in this mode, while text mode adds an empty one after it.
    eos_ = true;
  }
  RemoveWhiteSpace(line);
  return line;
}

void Interp::RemoveWhiteSpace(string& line) const {
  const string& ws = s_.WhiteSpace;
  if (ws.empty()) return;
  int64_t w = PlainSearch(line, 1, ws);
  while (w > 0) {
    line.erase(static_cast<size_t>(w - 1), ws.size());
    // The search goes on one column behind the removed piece, so the byte that moved into the gap
    // isn't looked at again. With a blank as white space, "a   b" turns into "a b", not "ab".
    w = PlainSearch(line, w + 1, ws);
  }
}

// ---------------------------------------------------------------- window

// Reads into slot, skipping blank lines when they are ignored.
void Interp::ReadInto(Slot& slot) {
  bool is_line = false;
  // An empty text at the end of the source is kept even when blank lines are ignored, otherwise
  // the loop wouldn't end. In terminator mode a line counts as blank once its white space has been
  // removed.
  do {
    slot.text = ReadLine(is_line);
  } while (slot.text.empty() && !eos_ && s_.IgnoreBlankLines != 0);
  slot.is_line = is_line;
  slot.fresh = false;
  slot.passed = false;
}

// Makes the following line current. Lines already read ahead are used up before the source is read
// again, so a line looked at by NEXT or XIST isn't lost.
void Interp::NextLine() {
  cur_ = cur_ + 1 > p_.WinTop ? 0 : cur_ + 1;
  behind_ = std::min(behind_ + 1, p_.MaxBehind);
  Slot& slot = SlotAt(0);
  if (ahead_ == 0) {
    ReadInto(slot);
  } else {
    --ahead_;
  }
  slot.fresh = false;
}

// The line left becomes the first line ahead, so a later NextLine returns to it without reading.
// behind_ stays at 0 when nothing is behind, but cur_ moves back all the same.
void Interp::StepBack() {
  cur_ = cur_ - 1 < 0 ? p_.WinTop : cur_ - 1;
  behind_ = std::max<int64_t>(behind_ - 1, 0);
  int64_t want = ahead_ + 1;
  // Lines cut off here are gone, as the source is read forward only. With MaxAhead 1, WinTop 3 and
  // want 2, the second line ahead stays if it was read ahead and has not been current. Otherwise
  // ahead_ falls back to 1.
  if (want > p_.MaxAhead) {
    // The cap drops the lines past MaxAhead, unless one of them was read
    // ahead and never current: then only the ring's size limits it.
    bool keeps_fresh = false;
    for (int64_t k = p_.MaxAhead + 1; k <= want && k <= p_.WinTop; ++k) {
      const Slot& s = SlotAt(k);
      if (s.is_line && s.fresh) keeps_fresh = true;
    }
    // The ring is then full: a line read ahead is overwritten, or the
    // lines counted behind share slots with the lines ahead.
    if (keeps_fresh && (want > p_.WinTop || behind_ + 1 + want > p_.WinTop + 1))
      r_.ring_full = true;
    want = std::min(want, keeps_fresh ? p_.WinTop : p_.MaxAhead);
  }
  ahead_ = want;
  SlotAt(0).fresh = false;
}

void Interp::ReadOneAhead() {
  ++ahead_;
  Slot& slot = SlotAt(ahead_);
  behind_ = std::min(behind_ + 1, p_.MaxBehind);
  ReadInto(slot);
  // A text read past the end isn't fresh, so StepBack won't widen the window to keep it.
  slot.fresh = slot.is_line;
}

// Stops at the end of the source, so ahead_ can stay below n. The caller has to check that before
// it uses the slot.
void Interp::ReadAhead(int64_t n) {
  while (n > ahead_ && !eos_) ReadOneAhead();
}

// Whether a source line ahead has not had its own pass yet (one read ahead,
// or one made current inside a pass and then stepped back over).
bool Interp::UnpassedAhead() {
  for (int64_t k = 1; k <= ahead_; ++k) {
    if (SlotAt(k).is_line && !SlotAt(k).passed) return true;
  }
  return false;
}

// Unlike UnpassedAhead, this also counts lines that have had their pass, because FIND and SKIP may
// search them again.
bool Interp::LineRemains() {
  if (!eos_) return true;
  for (int64_t k = 1; k <= ahead_; ++k) {
    if (SlotAt(k).is_line) return true;
  }
  return false;
}

// ---------------------------------------------------------------- scan

Result Interp::Go() {
  try {
    // One round is one pass: a new line becomes current and the entries run from 0. Lines that
    // FIND or LINC move on to within a pass are used up by it and don't get one of their own.
    while (!eos_ || UnpassedAhead()) {
      // Once the source is exhausted, a line ahead that has had its pass
      // (stepped back over by LDEC) gets no further one, while the lines
      // read ahead behind it still get theirs.
      while (eos_ && ahead_ > 0 &&
             !(SlotAt(1).is_line && !SlotAt(1).passed)) {
        NextLine();
        r_.passed_line_skipped = true;
      }
      NextLine();
      SlotAt(0).passed = true;
      // The flags start anew with each pass, but the stored texts, scan_pos_ and last_end_ live
      // on. A capture can so wait for a record that a later line writes.
      each_ = find_ = until_ = false;
      const int64_t last = n_ - 1;
      int64_t i = 0;
      while (i <= last) {
        Step();
        r_.executed.insert(Func(i));
        const int64_t next = Exec(i);
        // A jump out of the routine on either side ends the pass, not the run: -3 from entry 1
        // gives -2, and the scan goes on with the next line.
        if (next < 0 || next > last) break;
        i = next;
      }
    }
  } catch (const StopScan&) {
  } catch (const OutOfSteps&) {
    // Records written so far stay in the result, as they do after the other early stops.
    r_.out_of_steps = true;
  } catch (const TooLong& t) {
    r_.ok = false;
    r_.status = 1;
    r_.message = "ERROR! Field Text Too Long in Routine Entry " +
                 std::to_string(t.entry) + "\n";
  }
  return r_;
}

// Runs entry i; gives the next entry (out of 0..last ends the pass).
int64_t Interp::Exec(int64_t i) {
  const FuncNum f = Func(i);
  switch (f) {
    case FuncNum::Conc: Conc(i); break;
    case FuncNum::Aftr: Aftr(i); break;
    case FuncNum::Bfor: Bfor(i); break;
    case FuncNum::Each: Each(i); break;
    case FuncNum::From: From(i); break;
    case FuncNum::Last: LastCmd(i); break;
    case FuncNum::Line: LineCmd(i); break;
    case FuncNum::Mstr: Mstr(i); break;
    case FuncNum::Upto: Upto(i); break;
    case FuncNum::Onup: Onup(i); break;
    case FuncNum::Next: NextCmd(i); break;
    case FuncNum::Prev: PrevCmd(i); break;
    case FuncNum::Xist: XistCmd(i); break;
    case FuncNum::Home: scan_pos_ = 1; break;
    // Stays relative until a command needs a column, so it is worked out against the line that is
    // current then.
    case FuncNum::Lend: scan_pos_ = -1; break;
    case FuncNum::Lnlt:
      scan_pos_ -= Op(i, 1);
      // The clamp also catches positions counted from the line end: LEND followed by LNLT 3 gives
      // -4, which becomes column 1.
      if (scan_pos_ < 1) scan_pos_ = 1;
      break;
    case FuncNum::Lnrt: scan_pos_ += Op(i, 1); break;
    case FuncNum::Linc: NextLine(); break;
    case FuncNum::Ldec: StepBack(); break;
    case FuncNum::True: SetLS(i, s_.XistTrueText); break;
    case FuncNum::Fals: SetLS(i, s_.XistFalseText); break;
    case FuncNum::Opts: Opts(i); break;
    case FuncNum::Onea: return Guard(i, each_, true);
    case FuncNum::Onfi: return Guard(i, find_, true);
    case FuncNum::Onun: return Guard(i, until_, true);
    case FuncNum::Noea: return Guard(i, !each_, true);
    case FuncNum::Nofi: return Guard(i, !find_, true);
    case FuncNum::Noun: return Guard(i, !until_, true);
    case FuncNum::Ongo: return Guard(i, LookBack(i, true), true);
    case FuncNum::Onst: return Guard(i, LookBack(i, true), false);
    case FuncNum::Nogo: return Guard(i, LookBack(i, false), true);
    case FuncNum::Nost: return Guard(i, LookBack(i, false), false);
    // The flag means that the text hasn't been met yet. An empty line can't match any trigger, not
    // even an empty one, so the first empty line that gets here ends the whole run.
    case FuncNum::Untl:
      until_ = true;
      if (Search(Cur(), 1, Text(i, 1)) > 0) {
        until_ = false;
      } else if (Cur().empty()) {
        throw StopScan{};
      }
      break;
    case FuncNum::Uend:
      // Writes the record, moves to the next line and jumps back to the UNTL, so the block loops
      // over lines within one pass until UNTL clears the flag. Without an UNTL before it, nothing
      // happens.
      if (until_) {
        for (int64_t k = i - 1; k >= 0; --k) {
          if (Func(k) == FuncNum::Untl) {
            WriteRecord(k, i);
            NextLine();
            return k;
          }
        }
      }
      break;
    case FuncNum::Find: FindSkip(i, true); break;
    case FuncNum::Skip: FindSkip(i, false); break;
    case FuncNum::Rend:
      if (find_ || each_) WriteRecord(0, i - 1);
      each_ = find_ = false;
      break;
    case FuncNum::Eend:
    case FuncNum::Fend: {
      // A reference, so clearing flag below clears the member itself.
      bool& flag = f == FuncNum::Eend ? each_ : find_;
      if (!flag) break;
      for (int64_t k = i - 1; k >= 0; --k) {
        // The record starts at the nearest earlier block end of the same kind. With FEND at
        // entries 2 and 4, the second one writes entries 2 to 3. The first of its kind takes
        // everything from entry 0 and clears both flags.
        if (Func(k) == f) {
          WriteRecord(k, i - 1);
          flag = false;
          break;
        }
      }
      if (flag) {
        WriteRecord(0, i - 1);
        each_ = find_ = false;
      }
      break;
    }
    default:
      break;  // formatting entries act when a record is written
  }
  return i + 1;
}

int64_t Interp::Guard(int64_t i, bool success, bool jumps) {
  // The outcome is stored as a text as well, which makes ONST and NOST usable as columns. A jump
  // of 0 means the next entry, and others count from the guard: -2 at entry 5 leads to 3.
  SetLS(i, success ? s_.XistTrueText : s_.XistFalseText);
  if (success && jumps && Op(i, 1) != 0) return i + Op(i, 1);
  return i + 1;
}

bool Interp::LookBack(int64_t i, bool for_success) const {
  // Goes back in the order of the routine, not of execution, so the text that decides may come
  // from an earlier line if its entry was jumped over. Other guards, MSTR and CONC are passed by.
  for (int64_t j = i - 1; j >= 0; --j) {
    const FuncNum f = Func(j);
    const string& t = last_str_[static_cast<size_t>(j)];
    if (f == FuncNum::True) {
      // TRUE decides only when success is asked for, and FALS only when failure is. In the other
      // case the search goes on further back.
      if (for_success) return true;
    } else if (f == FuncNum::Fals) {
      if (!for_success) return true;
    } else if (f == FuncNum::Xist || f == FuncNum::Onst ||
               f == FuncNum::Nost) {
      // Compares with the texts now set. If OPTS changed them after the entry ran, its text may
      // match neither, and both kinds of guard fail.
      return t == (for_success ? s_.XistTrueText : s_.XistFalseText);
    } else if (IsCapture(f)) {
      return for_success ? !t.empty() : t.empty();
    }
  }
  return false;
}

void Interp::FindSkip(int64_t i, bool is_find) {
  const string pattern = Text(i, 1);
  const int64_t count = Op(i, 2);
  int64_t found = 0;
  // Counts hits across lines, one column further after each, so overlapping ones count: "aa" is
  // found twice in "aaa". A count of 0 moves nothing and sets the FIND flag at once, while a
  // negative count doesn't set it.
  while (count > found) {
    int64_t p = 1;
    while (p > 0 && count > found) {
      p = Search(Cur(), p, pattern);
      if (p > 0) {
        ++p;
        ++found;
      }
    }
    if (count > found) {
      // When the lines run out, the last one stays current and the FIND flag is left as it was.
      if (!LineRemains()) break;
      NextLine();
    }
  }
  if (found == count && is_find) find_ = true;
}

void Interp::Opts(int64_t i) {
  const string name = Text(i, 1);
  const string value = Text(i, 3);
  // Names without a slash do nothing, and neither do names that match no branch below.
  if (name.empty() || name[0] != '/') return;
  const string up = Upper(name);
  auto num = [&] { return ToInt16(NumVal(value)); };
  if (up == "/C") {
    s_.CaseSensitive = num();
  } else if (up == "/I") {
    s_.IgnoreBlankLines = num() != 0 ? -1 : 0;
  } else if (up == "/O") {
    s_.OutputFormat = num();
  } else if (up == "/E") {
    s_.EncodeFormat = num();
  } else if (up == "/L") {
    s_.MaxFieldSize = num();
  } else if (up == "/T") {
    s_.LineTerminator = DecodeCStr(value);
    // The outcome depends on the output format at this moment, so the order of /O and /T matters.
    // The same holds for /S and /Q below.
    if (s_.LineTerminator.empty() || s_.OutputFormat == 0)
      s_.LineTerminator = "\r\n";
  } else if (up == "/S") {
    s_.FieldSeparator = DecodeCStr(value);
    if (s_.FieldSeparator.empty() || s_.OutputFormat == 0)
      s_.FieldSeparator = ",";
  } else if (up == "/Q") {
    s_.QuoteMark = DecodeCStr(value);
    // In the other formats an empty mark is kept, which turns quoting off.
    if (s_.OutputFormat == 0) s_.QuoteMark = "\"";
  } else if (up == "/W") {
    s_.WhiteSpace = DecodeCStr(value);
  } else if (up == "/X0") {
    s_.XistFalseText = value;
  } else if (up == "/X1") {
    s_.XistTrueText = value;
  }
}

void Interp::Conc(int64_t i) {
  const string list = Text(i, 1);
  string built;
  size_t from = 0;
  while (true) {
    const size_t semi = list.find(';', from);
    const string item =
        list.substr(from, semi == string::npos ? string::npos : semi - from);
    // The sign is dropped, so "-3" and "3" both mean three entries back.
    const int64_t k = ToInt16(std::fabs(NumVal(item)));
    if (i - k >= 0) {
      // Distance 0 repeats what has been built so far. If the two entries before hold "ab" and
      // "c", the list "2;1;0" builds "ab", "abc" and then "abcabc".
      const string piece = i - k == i ? built : LS(i - k);
      built += piece;
      // Tested after each item because every "0" doubles the text, and a short list could
      // otherwise grow it without bound.
      if (built.size() > in_.max_text) throw TooLong{i};
    }
    if (semi == string::npos) break;
    from = semi + 1;
  }
  SetLS(i, built);
}

// ---------------------------------------------------------------- captures

string Interp::Between(int64_t i, int64_t start, int64_t& end) {
  // start is the first column wanted and end the column of the end marker, or 0 when none was
  // found. On "k=ab;" with 3 and 5 the text is "ab", and end moves behind the marker to 6, where
  // UPTO can go on.
  const int64_t elen = static_cast<int64_t>(Text(i, 3).size());
  if (end > start) {
    const string r = start == 0 ? Trimmed(Cut(Cur(), 1, end - 1))
                                : Trimmed(Cut(Cur(), start, end - start));
    end += elen;
    return r;
  }
  if (end == start) {
    end += elen;
    return "";
  }
  // No end marker was found at or behind start. The text is empty and end falls back to start, so
  // a following UPTO starts from there.
  end = start;
  return "";
}

void Interp::Aftr(int64_t i) {
  const string S = Text(i, 2), E = Text(i, 3);
  const string line = Cur();
  const int64_t L = static_cast<int64_t>(line.size());
  // Position 0 is turned too and becomes the column behind the line, where nothing is found. AFTR
  // therefore needs a HOME or an earlier capture to have set a position.
  if (scan_pos_ < 1) Normalise();
  const int64_t a = Search(line, scan_pos_, S);
  if (a == 0) {
    SetLS(i, "");
    return;
  }
  int64_t b = Search(line, a + 1, E);
  if (b == 0) b = L;
  // The start marker belongs to the text: "k=ab;c" with "=" and ";" gives "=ab", from column 2 up
  // to 5. The scan position moves to 3, behind the marker.
  SetLS(i, Trimmed(Cut(line, a, b - a)));
  if (b < L) b += static_cast<int64_t>(E.size());
  scan_pos_ = a + static_cast<int64_t>(S.size());
  last_end_ = b;
}

void Interp::Bfor(int64_t i) {
  const string E = Text(i, 2), S = Text(i, 3);
  const string line = Cur();
  if (scan_pos_ < 0) Normalise();
  int64_t b = 0;
  if (scan_pos_ > 0) {
    b = scan_pos_;
    // Finds the last end marker right of the scan position, then the loop below finds the last
    // start marker before it. On "a b c;d" from column 1 with ";" and " ", b is 6, c goes from 2
    // to 4 and then to 5, and the text is "c".
    for (int64_t x = Search(line, b + 1, E); x > 0; x = Search(line, b + 1, E))
      b = x;
  }
  int64_t c = 1;
  if (b > 1) {
    for (int64_t x = Search(line, c + 1, S); x > 0 && x < b;
         x = Search(line, c + 1, S))
      c = x;
    c += static_cast<int64_t>(S.size());
  }
  if (c < b) {
    SetLS(i, Trimmed(Cut(line, c, b - c)));
    last_end_ = b + static_cast<int64_t>(E.size());
    scan_pos_ = c;
  } else {
    // A failed capture leaves the scan position and last_end_ alone, so later commands go on from
    // the last capture that worked.
    SetLS(i, "");
  }
}

void Interp::From(int64_t i) {
  const string S = Text(i, 2), E = Text(i, 3);
  const string line = Cur();
  if (scan_pos_ < 0) Normalise();
  // Starts one column right of the scan position: 0 searches from column 1, while after HOME the
  // first column is left out. On "k=ab;c" from 0 with "=" and ";", a becomes 3, b is 5 and the
  // text is "ab".
  int64_t a = Search(line, scan_pos_ + 1, S);
  if (a == 0) {
    SetLS(i, "");
    return;
  }
  a += static_cast<int64_t>(S.size());
  int64_t b = Search(line, a + 1, E);
  scan_pos_ = a;
  SetLS(i, Between(i, a, b));
  last_end_ = b;
}

void Interp::Each(int64_t i) {
  const string T = Text(i, 1), S = Text(i, 2), E = Text(i, 3);
  const string line = Cur();
  if (scan_pos_ < 0) Normalise();
  // Without the trigger nothing changes, so the text of an earlier line stays until a record
  // clears it.
  if (Search(line, 1, T) == 0) return;
  each_ = true;
  int64_t s = Search(line, 1, S);
  int64_t e;
  if (s == 0) {
    // Without a start marker the text begins at column 1 and the scan position isn't moved.
    e = Search(line, 1, E);
    s = 1;
  } else {
    e = Search(line, s + static_cast<int64_t>(S.size()), E);
    s += static_cast<int64_t>(S.size());
    scan_pos_ = s;
  }
  SetLS(i, Between(i, s, e));
  last_end_ = e;
}

void Interp::Upto(int64_t i) {
  const int64_t a = last_end_;
  int64_t b = Search(Cur(), a + 1, Text(i, 3));
  // The scan position becomes the start of this capture, and last_end_ its end, so several UPTO
  // entries in a row walk through a line column by column.
  scan_pos_ = a;
  SetLS(i, Between(i, a, b));
  last_end_ = b;
}

void Interp::Onup(int64_t i) {
  bool go = false;
  for (int64_t j = i - 1; j >= 0; --j) {
    const FuncNum f = Func(j);
    const string& t = last_str_[static_cast<size_t>(j)];
    if (f == FuncNum::True) {
      go = true;
      break;
    }
    if (f == FuncNum::Xist) {
      go = t == s_.XistTrueText;
      break;
    }
    // Any text counts as success here, unlike in LookBack. An ONST that failed with the false text
    // "0" still lets ONUP capture.
    if (IsCapture(f) || f == FuncNum::Conc || f == FuncNum::Onst ||
        f == FuncNum::Nost) {
      go = !t.empty();
      break;
    }
  }
  if (go) {
    Upto(i);
  } else {
    SetLS(i, "");
  }
}

void Interp::LineCmd(int64_t i) {
  if (Search(Cur(), 1, Text(i, 1)) != 0) SetLS(i, Trimmed(Cur()));
}

void Interp::LastCmd(int64_t i) {
  const string T = Text(i, 1), S = Text(i, 2), E = Text(i, 3);
  const string line = Cur();
  // All three markers must be found, or the old text stays. WriteRecord keeps the text of LAST
  // too, so a value met once is repeated in later records until a new one replaces it.
  if (Search(line, 1, T) == 0) return;
  const int64_t s = Search(line, 1, S);
  if (s == 0) return;
  const int64_t sl = static_cast<int64_t>(S.size());
  const int64_t e = Search(line, s + sl + 1, E);
  if (e == 0) return;
  SetLS(i, Trimmed(Cut(line, s + sl, e - s - sl)));
}

void Interp::Mstr(int64_t i) {
  const string line = Cur();
  const int64_t L = static_cast<int64_t>(line.size());
  const int64_t A = Op(i, 2), B = Op(i, 3);
  // -1 becomes the last column. MSTR reads the position without changing it, and doesn't trim its
  // result.
  const int64_t P = scan_pos_ < 0 ? scan_pos_ + L + 1 : scan_pos_;
  string r;
  // A negative A counts from the line end. On 10 bytes, -3 with B = 0 runs from column 8 to the
  // scan position, and -3 with B = -1 takes 8 to 10.
  if (A < 0) {
    if (B == 0) {
      r = Cut(line, L + A + 1, P - L - A);
    } else {
      r = Cut(line, L + A + 1, B - A + 1);
    }
  } else if (A == 0) {
    if (B < 0) {
      r = Cut(line, P, B - P + L + 2);
    } else if (B == 0) {
      r = Cut(line, P, 1);
    } else {
      r = Cut(line, P, B - P + 1);
    }
  } else {
    // The length differs from the cases above: A = 2 and B = -1 on 10 bytes give 7 bytes, columns
    // 2 to 8. With B = 0 the text stops just before the scan position.
    if (B < 0) {
      r = Cut(line, A, B - A + L);
    } else if (B == 0) {
      r = Cut(line, A, P - A);
    } else {
      r = Cut(line, A, B - A + 1);
    }
  }
  SetLS(i, r);
}

void Interp::NextCmd(int64_t i) {
  const int64_t n = Op(i, 1);
  // The size of n gives the distance, and its sign how strict the markers are. A negative n needs
  // both markers. A positive one makes do without either, and 0 accepts a missing end marker but
  // not a missing start marker.
  const int64_t d = n < 0 ? -n : n;
  ReadAhead(d);
  // A line past the end of the source is the empty text.
  const string X = d <= ahead_ ? SlotAt(d).text : string();
  const string S = Text(i, 2), E = Text(i, 3);
  int64_t s = Search(X, 1, S);
  int64_t e = Search(X, s + 1, E);
  if (e == 0) {
    if (n >= 0) {
      // The text stops before column e, so without an end marker the last byte of the line is left
      // out.
      e = static_cast<int64_t>(X.size());
    } else {
      SetLS(i, "");
      return;
    }
  }
  if (s == 0) {
    SetLS(i, n > 0 && e > 1 ? Cut(X, 1, e - 1) : "");
    return;
  }
  s += static_cast<int64_t>(S.size());
  SetLS(i, Trimmed(Cut(X, s, e - s)));
}

void Interp::PrevCmd(int64_t i) {
  const int64_t n = Op(i, 1);
  const int64_t d = n < 0 ? -n : n;
  // Lines not counted as behind can't be read, and the source isn't read backwards, so the answer
  // is an empty text.
  if (d > behind_) {
    SetLS(i, "");
    return;
  }
  const string X = SlotAt(-d).text;
  const string S = Text(i, 2), E = Text(i, 3);
  int64_t s = Search(X, 1, S);
  int64_t e = Search(X, s + 1, E);
  if (e == 0) {
    // At 0 the rules are the reverse of NEXT: PREV 0 needs the end marker and forgives a missing
    // start marker.
    if (n > 0) {
      e = static_cast<int64_t>(X.size());
    } else {
      SetLS(i, "");
      return;
    }
  }
  if (s == 0) {
    SetLS(i, n >= 0 && e > 1 ? Cut(X, 1, e - 1) : "");
    return;
  }
  s += static_cast<int64_t>(S.size());
  SetLS(i, Trimmed(Cut(X, s, e - s)));
}

void Interp::XistCmd(int64_t i) {
  SetLS(i, s_.XistFalseText);
  const string T = Text(i, 1);
  int64_t from = Op(i, 2);
  const int64_t to = Op(i, 3);
  // Pulls the start of the range in to the lines counted as behind.
  if (from < 0 && -from > behind_) from = -behind_;
  for (int64_t k = from; k <= to; ++k) {
    // Reading ahead doesn't move cur_, so the slot worked out here stays right after the reads
    // below. Those go on past the end of the source with empty texts, which match nothing, and a
    // hit stops the loop before further lines are read.
    const int64_t slot = WindowSlot(k);
    while (ahead_ < k) ReadOneAhead();
    if (Search(ring_[static_cast<size_t>(slot)].text, 1, T) != 0) {
      SetLS(i, s_.XistTrueText);
      return;
    }
  }
}

// ---------------------------------------------------------------- records

string Interp::Name(int64_t at) const {
  if (at < 0 || at >= n_) return "";
  const FuncNum f = Func(at);
  if (PlainIsConverting(f)) {
    // A converting entry takes its column name from the field it converts, and uses its own when
    // the next entry isn't a field.
    if (IsField(Func(at + 1))) return OwnName(at + 1);
    return OwnName(at);
  }
  if (PlainIsGroup(f)) {
    const string own = OwnName(at);
    if (!own.empty()) return own;
    // A group without a name takes that of its first member. The index grows with each call, so
    // nested groups come to an end.
    if (Op(at, 1) >= 1) return Name(at + 1);
    return "";
  }
  return OwnName(at);
}

// The next field value of the range, index moved past what it takes; at
// gets the entry that gives it (-1 for none). With eval false only the walk
// is made (the members of a FRST after its value was found).
string Interp::Field(int64_t& index, int64_t last, int64_t* at, bool eval) {
  int64_t i = index;
  while (i <= last) {
    const FuncNum f = Func(i);
    if (f == FuncNum::Apnd || f == FuncNum::Frst) {
      // The members are the next Op(i, 1) entries, a negative count meaning none. The group may
      // reach past last or past the routine, where None entries give empty pieces.
      const int64_t top = i + std::max<int64_t>(Op(i, 1), 0);
      int64_t j = i + 1;
      string v;
      while (j <= top) {
        // FRST needs no further values once it has one that isn't blank. Its other members are
        // still walked, because j has to end up behind all of them, but without lookups that could
        // add warnings.
        const bool want = eval && (f == FuncNum::Apnd || v.empty());
        const string piece = Trimmed(Field(j, top, nullptr, want));
        if (!want) continue;
        if (f == FuncNum::Apnd) {
          v += piece;
          if (v.size() > in_.max_text) throw TooLong{i};
        } else {
          v = piece;
        }
      }
      index = j;
      if (at) *at = i;
      return v;
    }
    if (PlainIsConverting(f)) {
      string v;
      if (eval) {
        if (f == FuncNum::Date) {
          v = GetDateStr(LS(i + 1), Text(i, 1));
        } else if (f == FuncNum::Lkup) {
          v = Lookup(i);
        } else if (f == FuncNum::Slct) {
          v = Select(i);
        } else {
          v = Value(i);
        }
      }
      // Passes the converting entry and its input, which so doesn't appear as a column of its own.
      index = i + 2;
      if (at) *at = i;
      return v;
    }
    if (f == FuncNum::Ignr) {
      // IGNR 2 at entry 4 moves on to entry 7, and no column is made for what lies between.
      i += std::max<int64_t>(Op(i, 1), 0) + 1;
      continue;
    }
    if (IsField(f)) {
      index = i + 1;
      if (at) *at = i;
      return LS(i);
    }
    ++i;
  }
  index = i;
  if (at) *at = -1;
  return "";
}

string Interp::Lookup(int64_t i) {
  const string key = Upper(LS(i + 1));
  const string file = Text(i, 3);
  const int64_t result_col = Op(i, 1), key_col = Op(i, 2);
  auto it = in_.lookup_files.find(file);
  if (it == in_.lookup_files.end()) {
    if (warned_.insert(file).second) {
      r_.warnings.push_back("WARNING! Couldn't Open Lookup File '" + file +
                            "'");
    }
    // The key comes back in upper case when nothing is found, not as it stood in the log.
    return key;
  }
  if (key_col < 1) return key;
  // The file's lines: a byte-order mark at the start skipped, NULs dropped,
  // Ctrl-Z ends it; CR LF, CR and LF end lines.
  string text = it->second;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  string clean;
  for (char c : text) {
    if (c == '\x1a') break;
    if (c != '\0') clean += c;
  }
  std::vector<string> lines;
  string line;
  for (size_t k = 0; k < clean.size(); ++k) {
    const char c = clean[k];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && k + 1 < clean.size() && clean[k + 1] == '\n') ++k;
    } else {
      line += c;
    }
  }
  // A last line without a line end still counts.
  if (!line.empty()) lines.push_back(line);
  for (const string& l : lines) {
    std::vector<string> cols;
    std::string_view rest = l;
    // Reading up to the larger of the two columns makes both indexes below valid.
    const int64_t want = std::max(key_col, result_col);
    for (int64_t c = 1; c <= want; ++c) cols.push_back(NextToken(rest));
    if (Upper(cols[static_cast<size_t>(key_col - 1)]) == key) {
      // The first line with this key decides. Later ones with the same key aren't looked at.
      return result_col < 1 ? "" : cols[static_cast<size_t>(result_col - 1)];
    }
  }
  return key;
}

string Interp::Select(int64_t i) const {
  const string list = Text(i, 3);
  std::vector<string> items;
  size_t from = 0;
  // Items beyond the 41st can't match. An empty list still has one empty item, so an empty text is
  // then found at index 0.
  while (items.size() < 41) {
    const size_t semi = list.find(';', from);
    items.push_back(Upper(
        list.substr(from, semi == string::npos ? string::npos : semi - from)));
    if (semi == string::npos) break;
    from = semi + 1;
  }
  const string key = Upper(LS(i + 1));
  int64_t k = -1;
  // "default" in any case goes straight to the fallback text, even when the list has such an item.
  if (key != "DEFAULT") {
    for (size_t j = 0; j < items.size(); ++j) {
      if (items[j] == key) {
        k = static_cast<int64_t>(j);
        break;
      }
    }
  }
  if (k < 0) return Text(i, 2);
  // Numbers the items from the base: with base 10 and "red;green;blue", "Green" gives 11.
  return std::to_string(Op(i, 1) + k);
}

string Interp::Value(int64_t i) const {
  const string v = LS(i + 1);
  const string notation = Upper(Text(i, 2));
  const string fallback = std::to_string(Op(i, 1));
  if (notation == "BASIC") {
    size_t b = 0;
    while (b < v.size() && v[b] == ' ') ++b;
    // Leading blanks are passed by for this test alone. NumVal gets the whole text.
    const string w = Upper(v.substr(b, 2));
    if (w == "&H" || w == "&O") return NumberText(NumVal(v));
    return fallback;
  }
  if (notation == "C") {
    // "0x1F" is handed on as "&H1F", and "017" as "&O017" by the next line. A sign or a blank in
    // front, as in "-3", leads to the fallback number.
    if (Upper(v.substr(0, 2)) == "0X") return NumberText(NumVal("&H" + v.substr(2)));
    if (!v.empty() && v[0] == '0') return NumberText(NumVal("&O" + v));
    if (!v.empty() && v[0] >= '1' && v[0] <= '9') return NumberText(NumVal(v));
    return fallback;
  }
  if (notation == "ASM") return v;
  return NumberText(NumVal(v));
}

string Interp::FormatField(string text) const {
  // Encoding comes before quoting, so a line end is already a backslash and a letter when the
  // tests for CR and LF run, and doesn't cause quotes.
  if (s_.EncodeFormat == 1) text = CEncode(text);
  const string& qm = s_.QuoteMark;
  switch (s_.OutputFormat) {
    case 0: {
      if (qm.empty()) return text;
      string r;
      // Each piece ends with the first byte of a mark and gets a whole mark added. For a"b the
      // pieces are a" plus ", then b, and with the outer quotes the column is "a""b".
      int64_t p = 0;
      int64_t q = PlainSearch(text, p + 1, qm);
      while (q > 0) {
        r += text.substr(static_cast<size_t>(p), static_cast<size_t>(q - p));
        r += qm;
        p = q;
        q = PlainSearch(text, p + 1, qm);
      }
      r += text.substr(static_cast<size_t>(p));
      if (Contains(text, ",") || Contains(text, qm) || Contains(text, "\r") ||
          Contains(text, "\n")) {
        r = qm + r + qm;
      }
      return r;
    }
    case 1:
      // Counts bytes after encoding, so a cut can fall inside an escape or a UTF-8 character.
      // Sizes of 0 and below mean no limit.
      if (s_.MaxFieldSize > 0 &&
          text.size() > static_cast<size_t>(s_.MaxFieldSize)) {
        return text.substr(0, static_cast<size_t>(s_.MaxFieldSize));
      }
      return text;
    case 2: {
      if (qm.empty()) return text;
      if (!(Contains(text, s_.FieldSeparator) || Contains(text, qm) ||
            Contains(text, "\r") || Contains(text, "\n"))) {
        return text;
      }
      string r;
      size_t p = 0;
      while (true) {
        const size_t q = text.find(qm, p);
        if (q == string::npos) break;
        r += text.substr(p, q - p) + qm + qm;
        p = q + qm.size();
      }
      r += text.substr(p);
      return qm + r + qm;
    }
    default:
      return text;
  }
}

void Interp::WriteRecord(int64_t first, int64_t last) {
  std::vector<std::pair<string, string>> fields;  // value, name
  int64_t cursor = first;
  // Runs at least once, so an empty range gives a record with one empty column. A tail without
  // fields adds an empty column too: FIND, LINE, HOME gives the LINE text and then an empty one.
  do {
    int64_t at = -1;
    string v = Field(cursor, last, &at, true);
    fields.emplace_back(std::move(v), Name(at));
  } while (cursor <= last);
  string rec;
  if (s_.OutputFormat == 4) {
    std::set<string> used;
    rec = "{";
    for (size_t k = 0; k < fields.size(); ++k) {
      string key = fields[k].second.empty() ? "field" + std::to_string(k + 1)
                                            : fields[k].second;
      // Looks for the first free number, as a made-up key may be taken by a given name. The names
      // n, n_2 and n become n, n_2 and n_3.
      if (used.count(key)) {
        int n = 2;
        while (used.count(key + "_" + std::to_string(n))) ++n;
        key += "_" + std::to_string(n);
      }
      used.insert(key);
      // Both escapes apply, one after the other: a tab first becomes \t, and JSON then doubles its
      // backslash.
      const string value = s_.EncodeFormat == 1 ? CEncode(fields[k].first)
                                                : fields[k].first;
      if (k > 0) rec += ",";
      rec += "\"" + JsonText(key) + "\":\"" + JsonText(value) + "\"";
    }
    rec += "}\n";
  } else {
    for (size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) rec += s_.FieldSeparator;
      rec += FormatField(fields[k].first);
    }
    rec += "\r\n";
  }
  r_.out += rec;
  r_.record_formats.insert(s_.OutputFormat);
  ++r_.records;
  // Goes over the whole routine, not just the range written, so a later block end in the same pass
  // won't see captures made before this record. Truth texts go back to their resting value and
  // LAST keeps its text.
  for (int64_t j = 0; j < n_; ++j) {
    switch (Func(j)) {
      case FuncNum::Last: break;
      case FuncNum::Xist: case FuncNum::Onst: case FuncNum::Nost:
      case FuncNum::Fals:
        SetLS(j, s_.XistFalseText);
        break;
      case FuncNum::True: SetLS(j, s_.XistTrueText); break;
      default: SetLS(j, ""); break;
    }
  }
}

}  // namespace

// Each call gets a new interpreter, so no window, text or changed setting passes from one run to
// the next.
Result Run(const Input& in) { return Interp(in).Go(); }

}  // namespace lorvex::reference
