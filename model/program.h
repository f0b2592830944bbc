// The compiled parse routine: a table of entries, a pool of operand texts and
// the measures of the line window. The compiler is the only writer; the scan
// engine, the extraction commands, the record writer, the header line and the
// field formatter read it through a const reference.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lorvex {

// Operation codes. The high byte is the family: 0x1xx line tests and scan
// control, 0x2xx position moves, 0x3xx captures, 0x4xx field formatting.
// Operands: N number, T text, O optional text (-1 when absent).
enum class FuncNum : int16_t {
  None = 0,      // never compiled; not a valid code
  Ongo = 0x100,  // N: look-back guard; success jumps by Op1
  Find = 0x102,  // T N - O: count Op2 occurrences of Op1, reading on; FindFlag
  Untl = 0x103,  // T: loop until a line holds Op1
  Opts = 0x107,  // T - T: set switch Op1 to value Op3
  Skip = 0x10A,  // T N - O: like FIND without the flag
  Eend = 0x111,  // write the EACH block
  Fend = 0x112,  // write the FIND block
  Uend = 0x113,  // end of the UNTL loop; writes one record per repetition
  Rend = 0x11F,  // write entries 0..i-1 when FindFlag or EachFlag
  Onea = 0x121,  // N: jump by Op1 when EachFlag
  Onfi = 0x122,  // N: jump by Op1 when FindFlag
  Onun = 0x123,  // N: jump by Op1 when UntilFlag
  Onst = 0x124,  // - - - O: look-back success as a field; never jumps
  Nogo = 0x140,  // N: look-back guard for failure
  Noea = 0x141,  // N: jump by Op1 unless EachFlag is -1
  Nofi = 0x142,  // N: jump by Op1 unless FindFlag is -1
  Noun = 0x143,  // N: jump by Op1 unless UntilFlag is -1
  Nost = 0x144,  // - - - O: look-back failure as a field; never jumps
  Lnlt = 0x201,  // N: ScanPos -= Op1, at least 1
  Ldec = 0x202,  // the window steps back one line
  Linc = 0x203,  // the next line becomes current
  Lnrt = 0x204,  // N: ScanPos += Op1
  Home = 0x211,  // ScanPos = 1
  Lend = 0x214,  // ScanPos = -1 (the last column)
  Aftr = 0x301,  // - T T O: from start marker Op2 (included) up to Op3
  Each = 0x302,  // T T T O: on lines holding Op1, between Op2 and Op3
  True = 0x303,  // - - - O: the true text
  From = 0x304,  // - T T O: between start marker Op2 and end marker Op3
  Last = 0x305,  // T T T O: sticky capture, kept across records
  Line = 0x306,  // T - - O: the trimmed line when it holds Op1
  Mstr = 0x307,  // - N N O: columns Op2 to Op3
  Next = 0x308,  // N T T O: between Op2 and Op3, Op1 lines ahead
  Upto = 0x309,  // - - T O: from LastEnd up to Op3
  Xist = 0x30A,  // T N N O: true text when Op1 is in lines Op2..Op3
  Onup = 0x30B,  // - - T O: UPTO when the nearest deciding entry succeeded
  Bfor = 0x311,  // - T T O: before end marker Op2, after start marker Op3
  Fals = 0x313,  // the false text
  Prev = 0x318,  // N T T O: between Op2 and Op3, Op1 lines behind
  Apnd = 0x401,  // N: one field joining the next Op1 entries' fields
  Date = 0x402,  // O: the next entry's text read by pattern Op1
  Ignr = 0x403,  // N: the next Op1 entries give no field
  Frst = 0x404,  // N - - O: the first non-empty field of the next Op1 entries
  Lkup = 0x405,  // N N T O: column Op1 of the line of file Op3 whose column Op2
                 // is the key
  Slct = 0x406,  // N T T O: Op1 + position of the key in list Op3, else Op2
  Valu = 0x407,  // N T: the next entry's text read in notation Op2
  Conc = 0x40F,  // T: join the texts of the entries Op1 (";" list) back
};

enum class OpKind : uint8_t { Unused, Number, Text, OptText };

// What an entry's text becomes after a record is written: LAST keeps its
// text, the truth entries and FALS read as the false text, TRUE as the true
// text, every other entry as empty.
enum class AfterRecord : uint8_t { Keep, Empty, True, False };

// What the scan, the record writer and the header line ask of a command.
namespace fact {
// Captures a text out of a line, or says by an empty text that it found
// nothing: what the look-back guards and ONUP read as success or failure.
inline constexpr uint16_t kCapture = 1 << 0;
// Its text is an output field value.
inline constexpr uint16_t kField = 1 << 1;
// Its text is the true or the false text: success is the true text.
inline constexpr uint16_t kTruth = 1 << 2;
// The nearest such entry before a success-seeking guard (ONGO, ONST)
// decides it; kDecidesNo the same for failure-seeking ones (NOGO, NOST).
inline constexpr uint16_t kDecidesOn = 1 << 3;
inline constexpr uint16_t kDecidesNo = 1 << 4;
// Reads lines of the window other than the current one.
inline constexpr uint16_t kReadsWindow = 1 << 5;
// Makes another line current, or reads on through lines.
inline constexpr uint16_t kMovesLine = 1 << 6;
// Converts the text of the entry after it (its partner) into its field.
inline constexpr uint16_t kConverts = 1 << 7;
// Takes the fields of the next Op1 entries: APND and FRST.
inline constexpr uint16_t kGroup = 1 << 8;
// Built by the formatter when a record is written: groups, converting
// entries and IGNR. The scan does nothing for them.
inline constexpr uint16_t kFormats = 1 << 9;
// Jumps or ends a block: the pass does not simply go on to the next entry.
inline constexpr uint16_t kControl = 1 << 10;
// The scan stores a text for it (captures, TRUE, FALS, the guards, CONC).
inline constexpr uint16_t kGetsText = 1 << 11;
// Sets its text each time it runs, whatever the line holds (a cut that
// finds nothing gives the empty text; EACH, LINE and LAST keep theirs).
inline constexpr uint16_t kSetsEachRun = 1 << 12;
}  // namespace fact

// One row per mnemonic: its code, its operand kinds, which operands are
// marker texts searched for in lines (bit k - 1 for operand k), what it is
// (fact:: bits) and what a record leaves of its text.
struct Mnemonic {
  std::string_view name;
  FuncNum code;
  std::array<OpKind, 4> ops;
  uint8_t markers = 0;
  uint16_t facts = 0;
  AfterRecord after = AfterRecord::Empty;

  bool Has(uint16_t f) const { return (facts & f) != 0; }
};

namespace op {
inline constexpr OpKind _ = OpKind::Unused;
inline constexpr OpKind N = OpKind::Number;
inline constexpr OpKind T = OpKind::Text;
inline constexpr OpKind O = OpKind::OptText;
}  // namespace op

namespace fact {
// The usual combinations.
inline constexpr uint16_t kGuard = kControl | kGetsText;
inline constexpr uint16_t kCut =
    kCapture | kField | kGetsText | kDecidesOn | kDecidesNo;
inline constexpr uint16_t kTruthField =
    kTruth | kField | kGetsText | kDecidesOn | kDecidesNo;
inline constexpr uint16_t kConverter = kConverts | kFormats;
inline constexpr uint16_t kGroupEntry = kGroup | kFormats;
}  // namespace fact

inline constexpr std::array<Mnemonic, 46> kMnemonics = {{
    {"ONGO", FuncNum::Ongo, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"FIND",
     FuncNum::Find,
     {op::T, op::N, op::_, op::O},
     1,
     fact::kCapture | fact::kMovesLine | fact::kDecidesOn | fact::kDecidesNo},
    {"UNTL", FuncNum::Untl, {op::T, op::_, op::_, op::_}, 1, fact::kControl},
    {"OPTS", FuncNum::Opts, {op::T, op::_, op::T, op::_}},
    {"SKIP",
     FuncNum::Skip,
     {op::T, op::N, op::_, op::O},
     1,
     fact::kCapture | fact::kMovesLine | fact::kDecidesOn | fact::kDecidesNo},
    {"EEND", FuncNum::Eend, {op::_, op::_, op::_, op::_}, 0, fact::kControl},
    {"FEND", FuncNum::Fend, {op::_, op::_, op::_, op::_}, 0, fact::kControl},
    {"UEND",
     FuncNum::Uend,
     {op::_, op::_, op::_, op::_},
     0,
     fact::kControl | fact::kMovesLine},
    {"REND", FuncNum::Rend, {op::_, op::_, op::_, op::_}, 0, fact::kControl},
    {"ONEA", FuncNum::Onea, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"ONFI", FuncNum::Onfi, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"ONUN", FuncNum::Onun, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"ONST",
     FuncNum::Onst,
     {op::_, op::_, op::_, op::O},
     0,
     fact::kSetsEachRun | fact::kTruthField,
     AfterRecord::False},
    {"NOGO", FuncNum::Nogo, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"NOEA", FuncNum::Noea, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"NOFI", FuncNum::Nofi, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"NOUN", FuncNum::Noun, {op::N, op::_, op::_, op::_}, 0, fact::kGuard},
    {"NOST",
     FuncNum::Nost,
     {op::_, op::_, op::_, op::O},
     0,
     fact::kSetsEachRun | fact::kTruthField,
     AfterRecord::False},
    {"LNLT", FuncNum::Lnlt, {op::N, op::_, op::_, op::_}},
    {"LDEC", FuncNum::Ldec, {op::_, op::_, op::_, op::_}, 0, fact::kMovesLine},
    {"LINC", FuncNum::Linc, {op::_, op::_, op::_, op::_}, 0, fact::kMovesLine},
    {"LNRT", FuncNum::Lnrt, {op::N, op::_, op::_, op::_}},
    {"HOME", FuncNum::Home, {op::_, op::_, op::_, op::_}},
    {"LEND", FuncNum::Lend, {op::_, op::_, op::_, op::_}},
    {"AFTR",
     FuncNum::Aftr,
     {op::_, op::T, op::T, op::O},
     2 | 4,
     fact::kSetsEachRun | fact::kField | fact::kGetsText},
    {"EACH",
     FuncNum::Each,
     {op::T, op::T, op::T, op::O},
     1 | 2 | 4,
     fact::kCut},
    {"TRUE",
     FuncNum::True,
     {op::_, op::_, op::_, op::O},
     0,
     fact::kSetsEachRun | fact::kField | fact::kGetsText | fact::kDecidesOn,
     AfterRecord::True},
    {"FROM",
     FuncNum::From,
     {op::_, op::T, op::T, op::O},
     2 | 4,
     fact::kSetsEachRun | fact::kCut},
    {"LAST",
     FuncNum::Last,
     {op::T, op::T, op::T, op::O},
     1 | 2 | 4,
     fact::kCut,
     AfterRecord::Keep},
    {"LINE", FuncNum::Line, {op::T, op::_, op::_, op::O}, 1, fact::kCut},
    {"MSTR",
     FuncNum::Mstr,
     {op::_, op::N, op::N, op::O},
     0,
     fact::kSetsEachRun | fact::kField | fact::kGetsText},
    {"NEXT",
     FuncNum::Next,
     {op::N, op::T, op::T, op::O},
     2 | 4,
     fact::kSetsEachRun | fact::kCut | fact::kReadsWindow},
    {"UPTO",
     FuncNum::Upto,
     {op::_, op::_, op::T, op::O},
     4,
     fact::kSetsEachRun | fact::kCut},
    {"XIST",
     FuncNum::Xist,
     {op::T, op::N, op::N, op::O},
     1,
     fact::kSetsEachRun | fact::kTruthField | fact::kReadsWindow,
     AfterRecord::False},
    {"ONUP",
     FuncNum::Onup,
     {op::_, op::_, op::T, op::O},
     4,
     fact::kSetsEachRun | fact::kCut},
    {"BFOR",
     FuncNum::Bfor,
     {op::_, op::T, op::T, op::O},
     2 | 4,
     fact::kSetsEachRun | fact::kCut},
    {"FALS",
     FuncNum::Fals,
     {op::_, op::_, op::_, op::_},
     0,
     fact::kSetsEachRun | fact::kField | fact::kGetsText | fact::kDecidesNo,
     AfterRecord::False},
    {"PREV",
     FuncNum::Prev,
     {op::N, op::T, op::T, op::O},
     2 | 4,
     fact::kSetsEachRun | fact::kCut | fact::kReadsWindow},
    {"APND", FuncNum::Apnd, {op::N, op::_, op::_, op::_}, 0, fact::kGroupEntry},
    {"DATE", FuncNum::Date, {op::O, op::_, op::_, op::_}, 0, fact::kConverter},
    {"IGNR", FuncNum::Ignr, {op::N, op::_, op::_, op::_}, 0, fact::kFormats},
    {"FRST", FuncNum::Frst, {op::N, op::_, op::_, op::O}, 0, fact::kGroupEntry},
    {"LKUP", FuncNum::Lkup, {op::N, op::N, op::T, op::O}, 0, fact::kConverter},
    {"SLCT", FuncNum::Slct, {op::N, op::T, op::T, op::O}, 0, fact::kConverter},
    {"VALU", FuncNum::Valu, {op::N, op::T, op::_, op::_}, 0, fact::kConverter},
    {"CONC",
     FuncNum::Conc,
     {op::T, op::_, op::_, op::_},
     0,
     fact::kSetsEachRun | fact::kGetsText},
}};

// The row of an upper-case mnemonic, or nullptr when there is none.
const Mnemonic* FindMnemonic(std::string_view upper_name);
// The row of a code, or nullptr (FuncNum::None and unknown values).
const Mnemonic* MnemonicOf(FuncNum code);

namespace detail {
// Row numbers by code (codes lie below 0x410): 0xFF for no command.
inline constexpr size_t kCodeSpan = 0x410;
inline constexpr std::array<uint8_t, kCodeSpan> kRowOfCode = [] {
  std::array<uint8_t, kCodeSpan> rows{};
  for (uint8_t& r : rows) r = 0xFF;
  for (size_t k = 0; k < kMnemonics.size(); ++k) {
    rows[static_cast<size_t>(kMnemonics[k].code)] = static_cast<uint8_t>(k);
  }
  return rows;
}();
inline constexpr Mnemonic kNoCommand{"", FuncNum::None,     {}, 0,
                                     0,  AfterRecord::Empty};
}  // namespace detail

// The table row of a code, 0xFF for none: a dense number for switches.
inline constexpr uint8_t RowOf(FuncNum code) {
  const auto c = static_cast<uint16_t>(code);
  return c >= detail::kCodeSpan ? uint8_t{0xFF} : detail::kRowOfCode[c];
}

// The row of a code; a row with no facts for FuncNum::None and unknown
// values. Constant time: the scan asks it for every entry it prepares.
inline const Mnemonic& CommandOf(FuncNum code) {
  const auto c = static_cast<uint16_t>(code);
  if (c >= detail::kCodeSpan || detail::kRowOfCode[c] == 0xFF) {
    return detail::kNoCommand;
  }
  return kMnemonics[detail::kRowOfCode[c]];
}

inline bool HasFact(FuncNum code, uint16_t f) { return CommandOf(code).Has(f); }
inline bool IsCaptureCommand(FuncNum code) {
  return HasFact(code, fact::kCapture);
}
// The sixteen codes whose LastStr is an output field value.
inline bool IsFieldCommand(FuncNum code) { return HasFact(code, fact::kField); }
// DATE, LKUP, SLCT and VALU: one field from the entry after them.
inline bool IsConverting(FuncNum code) {
  return HasFact(code, fact::kConverts);
}
// APND and FRST.
inline bool IsGroup(FuncNum code) { return HasFact(code, fact::kGroup); }

// One compiled routine line. op[k] is operand k+1 (Op1..Op4): a number
// (already through ToInt16), a ParamStr index, or -1 (absent / unused).
struct RecDef {
  FuncNum func = FuncNum::None;
  int32_t op[4] = {-1, -1, -1, -1};
};

struct Program {
  std::vector<RecDef> RecDefs;          // entries 0..RecCount()-1
  std::vector<std::string> ParamStr;    // operand texts, as cut from the line
  std::vector<std::string> ParamUpper;  // the same texts upper-cased (a-z only)
  int64_t MaxAhead = 0;                 // lines after the current one looked at
  int64_t MaxBehind = 0;    // lines before the current one looked at
  int64_t WinTop = 2;       // MaxAhead + MaxBehind + 2
  bool HeaderFlag = false;  // some field name or DATE pattern given

  int64_t RecCount() const { return static_cast<int64_t>(RecDefs.size()); }
  FuncNum Func(int64_t i) const { return RecDefs[i].func; }
  // Operand k (1..4) of entry i as stored.
  int32_t Op(int64_t i, int k) const { return RecDefs[i].op[k - 1]; }
  // The text of operand k of entry i; the empty text for -1.
  std::string_view Text(int64_t i, int k) const {
    int32_t r = Op(i, k);
    return r < 0 ? std::string_view() : std::string_view(ParamStr[r]);
  }
  // The upper-cased text of operand k of entry i; the empty text for -1.
  std::string_view UpperText(int64_t i, int k) const {
    int32_t r = Op(i, k);
    return r < 0 ? std::string_view() : std::string_view(ParamUpper[r]);
  }
};

}  // namespace lorvex
