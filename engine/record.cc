#include "engine/record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/find.h"
#include "base/text.h"

namespace lorvex {
namespace {

constexpr int16_t kCsv = 0;
constexpr int16_t kFixed = 1;
constexpr int16_t kDeliminated = 2;
constexpr int16_t kJsonLines = 4;
// A CSV field at least this long is written without a copy when it can be.
constexpr size_t kDirectField = size_t{1} << 20;

const char kHex[] = "0123456789ABCDEF";
const char kLowerHex[] = "0123456789abcdef";

bool HoldsLineEnd(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Encloses text in quote marks, with each quote mark inside escaped: in CSV
// by a copy of the quote mark put after its first byte (the CSV rule, which
// for a one-byte mark is doubling), else by doubling the whole mark.
std::string Enclose(const std::string& text, std::string_view quote, bool csv) {
  std::string r;
  r.reserve(text.size() + 2 * quote.size() + 8);
  r.append(quote);
  size_t p = 0;
  for (size_t q = text.find(quote); q != std::string::npos;
       q = text.find(quote, p)) {
    if (csv) {
      r.append(text, p, q - p + 1);
      r.append(quote);
      p = q + 1;
    } else {
      r.append(text, p, q - p);
      r.append(quote);
      r.append(quote);
      p = q + quote.size();
    }
  }
  r.append(text, p, std::string::npos);
  r.append(quote);
  return r;
}

// CSV: the field is enclosed in quote marks when it holds a comma (whatever
// the separator is), a quote mark, a CR or a LF.
std::string CsvField(std::string text, std::string_view quote) {
  if (quote.empty()) return text;
  if (text.find(quote) == std::string::npos &&
      text.find_first_of(",\r\n") == std::string::npos) {
    return text;
  }
  return Enclose(text, quote, true);
}

// DELIMINATED: a field that holds the separator, the quote mark, a CR or a
// LF is enclosed in quote marks with each quote mark inside doubled.
std::string DelimitedField(std::string text, std::string_view sep,
                           std::string_view quote) {
  if (quote.empty()) return text;
  const bool held = (!sep.empty() && text.find(sep) != std::string::npos) ||
                    text.find(quote) != std::string::npos || HoldsLineEnd(text);
  if (!held) return text;
  return Enclose(text, quote, false);
}

char CEscapeLetter(unsigned char c) {
  switch (c) {
    case '\\':
      return '\\';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

bool NeedsCEscape(unsigned char c) { return c < 32 || c >= 127 || c == '\\'; }

bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f');
}

// The length of the valid UTF-8 sequence of two or more bytes at s[i]
// (strict: no overlong forms, no surrogates, nothing past U+10FFFF), or 0.
size_t Utf8Length(std::string_view s, size_t i) {
  auto byte = [&](size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  auto cont = [](unsigned b, unsigned lo, unsigned hi) {
    return b >= lo && b <= hi;
  };
  const unsigned c = byte(0);
  if (c >= 0xC2 && c <= 0xDF) return cont(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned hi = c == 0xED ? 0x9F : 0xBF;
    return cont(byte(1), lo, hi) && cont(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
    const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(byte(1), lo, hi) && cont(byte(2), 0x80, 0xBF) &&
                   cont(byte(3), 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// The text of operand k of entry i, empty when absent or not in the pool.
std::string_view OpText(const Program& prog, int64_t i, int k) {
  const int32_t r = prog.Op(i, k);
  if (r < 0 || r >= static_cast<int64_t>(prog.ParamStr.size())) return {};
  return prog.ParamStr[static_cast<size_t>(r)];
}

// The bytes that make a CSV field need quoting with the usual quote mark.
struct CsvSpecials {
  bool byte[256] = {};
  constexpr CsvSpecials() {
    byte[static_cast<unsigned char>(',')] = true;
    byte[static_cast<unsigned char>('"')] = true;
    byte[static_cast<unsigned char>('\r')] = true;
    byte[static_cast<unsigned char>('\n')] = true;
  }
};
constexpr CsvSpecials kCsvSpecials;

// Whether a CSV field needs quoting: it holds a comma, the quote mark, a CR
// or a LF. Short fields with the usual quote mark go by a table.
inline bool NeedsCsvQuotes(std::string_view text, char quote) {
  if (quote == '"' && text.size() < 16) {
    bool any = false;
    for (const char c : text)
      any |= kCsvSpecials.byte[static_cast<unsigned char>(c)];
    return any;
  }
  return HoldsAnyOf(text.data(), text.size(), ',', quote, '\r', '\n');
}

// Appends text as a CSV field with a one-byte quote mark, without copying
// a text that needs no quoting; the same bytes as FormatField.
template <typename Buf>
[[gnu::always_inline]] inline void AppendCsvField(Buf& out,
                                                  std::string_view text,
                                                  char quote) {
  if (!NeedsCsvQuotes(text, quote)) {
    out.append(text);
    return;
  }
  out += quote;
  for (const char c : text) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
}

bool GetsText(FuncNum f) { return HasFact(f, fact::kGetsText); }

// The separator sep (empty before the first field) and text as a CSV
// field: as it is when it lies inside clean or needs no quoting, else as
// AppendCsvField quotes it.
[[gnu::always_inline]] inline void PutCsvField(RecordBuf& out,
                                               std::string_view sep,
                                               std::string_view text,
                                               char quote,
                                               std::string_view clean) {
  char* d = out.Extend(sep.size() + 2 * text.size() + 2);
  if (sep.size() == 1) {
    *d++ = sep[0];
  } else {
    d = RecordBuf::Copy(d, sep);
  }
  const bool inside = text.data() >= clean.data() &&
                      text.data() + text.size() <= clean.data() + clean.size();
  if (inside || !NeedsCsvQuotes(text, quote)) {
    out.CommitTo(RecordBuf::Copy(d, text));
  } else {
    out.CommitTo(d);
    AppendCsvField(out, text, quote);  // the rare field that needs quoting
  }
}

bool IsFormattingEntry(FuncNum f) { return HasFact(f, fact::kFormats); }

}  // namespace

std::string EncodeField(std::string text, int16_t encode_format) {
  if (encode_format != 1) return text;
  size_t k = 0;
  while (k < text.size() && !NeedsCEscape(static_cast<unsigned char>(text[k])))
    ++k;
  if (k == text.size()) return text;
  std::string r(text, 0, k);
  r.reserve(text.size() + 16);
  // A decoder reads every hexadecimal digit after \x, so a digit right
  // after a \xHH escape is escaped as well, and so on.
  bool after_hex = false;
  for (; k < text.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (!NeedsCEscape(c) && !(after_hex && IsHexDigit(c))) {
      r += static_cast<char>(c);
      after_hex = false;
    } else if (char letter = CEscapeLetter(c)) {
      r += '\\';
      r += letter;
      after_hex = false;
    } else {
      r += "\\x";
      r += kHex[c >> 4];
      r += kHex[c & 15];
      after_hex = true;
    }
  }
  return r;
}

std::string FormatField(std::string text, const Settings& settings) {
  if (settings.EncodeFormat > 0) {
    text = EncodeField(std::move(text), settings.EncodeFormat);
  }
  switch (settings.OutputFormat) {
    case kCsv:
      return CsvField(std::move(text), settings.QuoteMark);
    case kFixed:
      if (settings.MaxFieldSize > 0 &&
          text.size() > static_cast<size_t>(settings.MaxFieldSize)) {
        text.resize(static_cast<size_t>(settings.MaxFieldSize));
      }
      return text;
    case kDeliminated:
      return DelimitedField(std::move(text), settings.FieldSeparator,
                            settings.QuoteMark);
    default:  // CUSTOM, JSON Lines (quoted by the writer) and unknown ones
      return text;
  }
}

void AppendJsonText(std::string& out, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (size_t n = Utf8Length(text, i)) {
        out.append(text, i, n);
        i += n;
        continue;
      }
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (c < 32 || c >= 127) {
      out += "\\u00";
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
}

RecordWriter::RecordWriter(const Program& prog, const Settings& settings,
                           std::vector<std::string>& last_str,
                           LookupFiles& lookups, Output& out, size_t max_text)
    : prog_(prog),
      settings_(settings),
      last_str_(last_str),
      lookups_(lookups),
      out_(out),
      max_text_(max_text),
      walk_(prog) {
  const int64_t n =
      std::min<int64_t>(prog.RecCount(), static_cast<int64_t>(last_str.size()));
  for (int64_t j = 0; j < n; ++j) {
    const Reset r = ResetTo(prog.Func(j));
    // An entry the scan never gives a text stays empty without a reset.
    if (r == Reset::Keep || (r == Reset::Empty && !GetsText(prog.Func(j)))) {
      continue;
    }
    resets_.emplace_back(j, r);
  }
  converted_.resize(static_cast<size_t>(std::max<int64_t>(prog.RecCount(), 0)));
  dates_.resize(converted_.size());
  for (int64_t j = 0; j < prog.RecCount(); ++j) {
    const FuncNum f = prog.Func(j);
    if (f == FuncNum::Lkup || f == FuncNum::Slct || f == FuncNum::Valu) {
      converted_[static_cast<size_t>(j)] = std::make_unique<ConvertedFields>();
    } else if (f == FuncNum::Date) {
      dates_[static_cast<size_t>(j)] =
          std::make_unique<DateReader>(OpText(prog, j, 1));
    }
  }
}

namespace {

// The slot of an input.
[[gnu::always_inline]] inline size_t ConvertedIndex(std::string_view in) {
  return static_cast<size_t>(ShortTextHash(in) >> 55);  // below 512
}

}  // namespace

// The key of the JSON member for the field entry `at` gives at 1-based
// position, and the quote that opens its value: the field's name, else
// "field" + position; a key already used in the record gets the lowest free
// suffix _2, _3, ...
void RecordWriter::AddJsonKey(int64_t at, int64_t position) {
  key_.assign(walk_.Name(at));
  if (key_.empty()) key_ = "field" + std::to_string(position);
  if (used_keys_.count(key_) != 0) {
    const std::string base = key_;
    int64_t& n = next_suffix_.try_emplace(base, 2).first->second;
    do {
      key_ = base + "_" + std::to_string(n++);
    } while (used_keys_.count(key_) != 0);
  }
  used_keys_.insert(key_);
  if (position > 1) record_ += ',';
  record_ += '"';
  AppendJsonText(record_, key_);
  record_ += "\":\"";
}

// A huge JSON value goes out escaped piece by piece, so that it costs no
// escaped copy of its own. A piece never ends inside a UTF-8 sequence: it
// takes up to three continuation bytes more, as many as a sequence can
// have, so each byte is escaped as it would be in one piece.
void RecordWriter::PutJsonText(std::string_view text) {
  constexpr size_t kPiece = size_t{64} << 10;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = std::min(text.size(), i + kPiece);
    for (int k = 0; k < 3 && end < text.size() &&
                    (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++k) {
      ++end;
    }
    scratch_.clear();
    AppendJsonText(scratch_, text.substr(i, end - i));
    out_.Put(scratch_);
    i = end;
  }
}

// Whether entry i is an APND or FRST of one or more members, all of them
// plain captures inside the routine.
bool RecordWriter::HasPlainMembers(int64_t i) const {
  const FuncNum f = prog_.Func(i);
  if (f != FuncNum::Apnd && f != FuncNum::Frst) return false;
  const int64_t top = i + prog_.Op(i, 1);
  if (top <= i || top >= prog_.RecCount()) return false;
  for (int64_t j = i + 1; j <= top; ++j) {
    if (!IsFieldCommand(prog_.Func(j))) return false;
  }
  return true;
}

// An APND or FRST at entry i whose members are all plain captures: its
// value, as the formatter would give it, into group_. False for any other
// group (nested groups, converting members, members past the routine, a
// text past the size limit), which the formatter then handles.
bool RecordWriter::PlainGroup(int64_t i) {
  if (!HasPlainMembers(i)) return false;
  const FuncNum f = prog_.Func(i);
  const int64_t top = i + prog_.Op(i, 1);
  group_.clear();
  for (int64_t j = i + 1; j <= top; ++j) {
    const std::string_view piece = Trim(last_str_[static_cast<size_t>(j)]);
    if (f == FuncNum::Frst) {
      if (!piece.empty()) {
        group_.assign(piece);
        break;
      }
    } else {
      if (group_.size() + piece.size() > max_text_) return false;
      group_.append(piece);
    }
  }
  return true;
}

// Whether entries from..last (and the members of groups among them) hold
// nothing that may stop a record: no converting or group entry but a FRST
// of plain captures.
bool RecordWriter::NothingCanFail(int64_t from, int64_t last) const {
  const int64_t top = std::min(last, prog_.RecCount() - 1);
  for (int64_t j = std::max<int64_t>(from, 0); j <= top; ++j) {
    const FuncNum f = prog_.Func(j);
    if (!IsFormattingEntry(f)) continue;
    // A FRST of plain captures takes one of them: it cannot fail.
    if (f != FuncNum::Frst || !HasPlainMembers(j)) return false;
  }
  return true;
}

// The steps of a CSV record of entries first..last as far as they can be
// told from the routine alone: plain captures, converting entries and
// groups of plain captures, up to the first entry the formatter must walk.
RecordWriter::Plan RecordWriter::MakePlan(int64_t first, int64_t last) const {
  Plan plan;
  plan.first = first;
  plan.last = last;
  const int64_t count = prog_.RecCount();
  int64_t cursor = first;
  while (cursor <= last && cursor >= 0) {
    const FieldWalk::Field field = walk_.Next(cursor, last);
    // No field left: the formatter's walk gives the record's last field.
    if (field.at < 0) break;
    const int64_t i = field.at;
    const FuncNum f = prog_.Func(i);
    if (IsFieldCommand(f)) {
      plan.steps.push_back({Step::kCapture, i, cursor});
    } else if (IsConverting(f)) {
      Step step{Step::kConverting, i, cursor};
      // The formatter reads the text of the entry after it.
      if (i + 1 < count) step.in = i + 1;
      step.date = dates_[static_cast<size_t>(i)].get();
      step.cache = converted_[static_cast<size_t>(i)].get();
      plan.steps.push_back(step);
    } else if (HasPlainMembers(i)) {
      plan.steps.push_back(
          {f == FuncNum::Frst ? Step::kFirst : Step::kGroup, i, cursor});
    } else {
      break;
    }
    cursor = field.next;
  }
  plan.rest = cursor;
  plan.plain = cursor > last && !plan.steps.empty();
  return plan;
}

const RecordWriter::Plan& RecordWriter::PlanFor(int64_t first, int64_t last) {
  if (plan_ != nullptr && plan_->first == first && plan_->last == last) {
    return *plan_;
  }
  for (const Plan& p : plans_) {
    if (p.first == first && p.last == last) {
      plan_ = &p;
      return p;
    }
  }
  plans_.push_back(MakePlan(first, last));
  plan_ = &plans_.back();
  return *plan_;
}

bool RecordWriter::WriteViews(int64_t first, int64_t last,
                              const std::vector<std::string_view>& views,
                              std::string_view clean) {
  if (settings_.OutputFormat != kCsv || settings_.EncodeFormat > 0 ||
      settings_.QuoteMark.size() != 1) {
    return false;
  }
  const Plan& plan = PlanFor(first, last);
  if (!plan.plain) return false;
  const char quote = settings_.QuoteMark[0];
  const std::string& sep = settings_.FieldSeparator;
  // The record is built where the output keeps its bytes.
  RecordBuf& out = out_.Pending();
  const size_t start = out.size();
  std::string_view gap;  // the separator: none before the first field
  for (const Step& step : plan.steps) {
    const std::string_view before = gap;
    gap = sep;
    const int64_t i = step.at;
    if (step.kind == Step::kCapture) {
      const std::string_view text = views[static_cast<size_t>(i)];
      if (text.size() >= kDirectField && NothingCanFail(i, last) &&
          !HoldsAnyOf(text.data(), text.size(), ',', quote, '\r', '\n')) {
        // A huge field goes out as it is rather than through a copy: no
        // later field of this record can stop it.
        out.append(before);
        out_.Put(text);
      } else {
        PutCsvField(out, before, text, quote, clean);
      }
      continue;
    }
    if (step.kind != Step::kFirst) out.append(before);
    if (step.kind == Step::kConverting) {
      const std::string_view in =
          step.in >= 0 && static_cast<size_t>(step.in) < views.size()
              ? views[static_cast<size_t>(step.in)]
              : std::string_view();
      if (step.date != nullptr) {
        AppendCsvField(out, step.date->Read(in), quote);
        continue;
      }
      Converted* slot = nullptr;
      if (ConvertedFields* c = step.cache;
          c != nullptr && in.size() <= kConvertedInput) {
        if (c->slots.empty() || c->quote != quote) {
          c->slots.assign(kConvertedSlots, Converted());
          c->quote = quote;
        }
        slot = &c->slots[ConvertedIndex(in)];
      }
      if (slot != nullptr && slot->in_size == in.size() &&
          SameShortText(std::string_view(slot->in, slot->in_size), in)) {
        // The whole slot's field bytes, of which its size are the field's.
        char* d = out.Extend(kConvertedField);
        std::memcpy(d, slot->csv, kConvertedField);
        out.CommitTo(d + slot->csv_size);
        continue;
      }
      FieldContext ctx{prog_, last_str_, lookups_};
      ctx.max_text = max_text_;
      ctx.views = &views;
      scratch_.clear();
      AppendConverted(ctx, i, scratch_);
      const size_t at = out.size();
      AppendCsvField(out, scratch_, quote);
      if (slot != nullptr && out.size() - at <= kConvertedField) {
        slot->in_size = static_cast<uint8_t>(in.size());
        slot->csv_size = static_cast<uint8_t>(out.size() - at);
        if (!in.empty()) std::memcpy(slot->in, in.data(), in.size());
        std::memcpy(slot->csv, out.data() + at, slot->csv_size);
      }
      continue;
    }
    const int64_t top = i + prog_.Op(i, 1);
    if (step.kind == Step::kFirst) {
      // The first member not empty once trimmed.
      std::string_view piece;
      for (int64_t j = i + 1; j <= top && piece.empty(); ++j) {
        piece = Trim(views[static_cast<size_t>(j)]);
      }
      PutCsvField(out, before, piece, quote, clean);
      continue;
    }
    group_.clear();
    for (int64_t j = i + 1; j <= top; ++j) {
      const std::string_view piece = Trim(views[static_cast<size_t>(j)]);
      if (group_.size() + piece.size() > max_text_) {
        out.Truncate(start);
        return false;
      }
      group_.append(piece);
    }
    AppendCsvField(out, group_, quote);
  }
  out += '\r';
  out += '\n';
  out_.Added();
  return true;
}

bool RecordWriter::Write(int64_t first, int64_t last) {
  FieldContext ctx{prog_, last_str_, lookups_};
  ctx.max_text = max_text_;
  ctx.walk = &walk_;
  const bool json = settings_.OutputFormat == kJsonLines;
  record_.clear();
  if (json) {
    record_ += '{';
    used_keys_.clear();
    next_suffix_.clear();
  }
  // A CSV field of a plain capture is written straight from the capture.
  const bool plain_csv = settings_.OutputFormat == kCsv &&
                         settings_.EncodeFormat <= 0 &&
                         settings_.QuoteMark.size() == 1;
  int64_t cursor = first;
  int64_t position = 0;
  bool walk = true;  // whether the formatter's walk must go on from cursor
  if (plain_csv) {
    fast_.clear();
    const Plan& plan = PlanFor(first, last);
    const char quote = settings_.QuoteMark[0];
    const std::string& sep = settings_.FieldSeparator;
    auto separate = [&] {
      if (++position > 1) {
        if (sep.size() == 1) {
          fast_ += sep[0];
        } else {
          fast_.append(sep);
        }
      }
    };
    size_t k = 0;
    for (; k < plan.steps.size(); ++k) {
      const Step& step = plan.steps[k];
      const int64_t i = step.at;
      if (step.kind == Step::kCapture) {
        separate();
        const std::string& text = last_str_[static_cast<size_t>(i)];
        if (text.size() >= kDirectField && NothingCanFail(i, last) &&
            !HoldsAnyOf(text.data(), text.size(), ',', quote, '\r', '\n')) {
          // A huge field goes out as it is rather than through a copy: no
          // later field of this record can stop it.
          out_.Put(fast_.View());
          fast_.clear();
          out_.Put(text);
        } else {
          AppendCsvField(fast_, text, quote);
        }
      } else if (step.kind == Step::kConverting) {
        scratch_.clear();
        AppendConverted(ctx, i, scratch_);
        separate();
        AppendCsvField(fast_, scratch_, quote);
      } else if (step.kind == Step::kFirst) {
        // FRST of plain captures: the first member not empty once trimmed.
        std::string_view piece;
        const int64_t top = i + prog_.Op(i, 1);
        for (int64_t j = i + 1; j <= top && piece.empty(); ++j) {
          piece = Trim(last_str_[static_cast<size_t>(j)]);
        }
        separate();
        AppendCsvField(fast_, piece, quote);
      } else if (PlainGroup(i)) {
        separate();
        AppendCsvField(fast_, group_, quote);
      } else {
        break;  // the formatter walks the group
      }
    }
    if (k < plan.steps.size()) {
      cursor = plan.steps[k].cursor;
    } else {
      cursor = plan.rest;
      // The plan ends at the record's end, or where the formatter must walk
      // (a first entry past the last still gives one field).
      walk = cursor <= last || position == 0;
    }
    if (!walk) {
      fast_.append(std::string_view("\r\n"));
      out_.Put(fast_.View());
      ResetCaptures();
      return true;
    }
    record_.assign(fast_.View());  // the formatter's walk goes on from here
  }
  while (walk) {
    if (plain_csv && cursor >= 0) {
      const FieldWalk::Field field = walk_.Next(cursor, last);
      const int64_t i = field.at;
      if (i >= 0 && IsFieldCommand(prog_.Func(i))) {
        ++position;
        if (position > 1) record_ += settings_.FieldSeparator;
        const std::string& text = last_str_[static_cast<size_t>(i)];
        if (text.size() >= kDirectField && NothingCanFail(i, last) &&
            !HoldsAnyOf(text.data(), text.size(), ',', settings_.QuoteMark[0],
                        '\r', '\n')) {
          out_.Put(record_);
          record_.clear();
          out_.Put(text);
        } else {
          AppendCsvField(record_, text, settings_.QuoteMark[0]);
        }
        cursor = field.next;
        if (cursor > last) break;
        continue;
      }
      if (i >= 0 && IsConverting(prog_.Func(i))) {
        scratch_.clear();
        AppendConverted(ctx, i, scratch_);
        ++position;
        if (position > 1) record_ += settings_.FieldSeparator;
        AppendCsvField(record_, scratch_, settings_.QuoteMark[0]);
        cursor = field.next;
        if (cursor > last) break;
        continue;
      }
      if (i >= 0 && PlainGroup(i)) {
        ++position;
        if (position > 1) record_ += settings_.FieldSeparator;
        AppendCsvField(record_, group_, settings_.QuoteMark[0]);
        cursor = field.next;
        if (cursor > last) break;
        continue;
      }
    }
    if (json && settings_.EncodeFormat <= 0 && cursor >= 0) {
      // A huge capture is escaped straight from its text when no later
      // field can stop the record.
      const FieldWalk::Field field = walk_.Next(cursor, last);
      const int64_t i = field.at;
      if (i >= 0 && IsFieldCommand(prog_.Func(i)) &&
          last_str_[static_cast<size_t>(i)].size() >= kDirectField &&
          NothingCanFail(i, last)) {
        ++position;
        AddJsonKey(i, position);
        out_.Put(record_);
        record_.clear();
        PutJsonText(last_str_[static_cast<size_t>(i)]);
        record_ += '"';
        cursor = field.next;
        if (cursor > last) break;
        continue;
      }
    }
    const int64_t before = cursor;
    int64_t at = -1;
    std::string value = GetFieldStr(ctx, cursor, last, &at);
    if (ctx.too_long_entry >= 0) {
      too_long_ = ctx.too_long_entry;
      return false;
    }
    ++position;
    if (json) {
      AddJsonKey(at, position);
      AppendJsonText(record_, FormatField(std::move(value), settings_));
      record_ += '"';
    } else {
      if (position > 1) record_ += settings_.FieldSeparator;
      if (plain_csv) {
        AppendCsvField(record_, value, settings_.QuoteMark[0]);
      } else {
        record_ += FormatField(std::move(value), settings_);
      }
    }
    if (cursor <= before) break;  // a formatter that made no progress
    if (cursor > last) break;
  }
  record_ += json ? "}\n" : "\r\n";
  out_.Put(record_);
  ResetCaptures();
  return true;
}

// The captures reset by the list made once: LAST keeps its text, XIST,
// ONST, NOST and FALS read as the false text, TRUE as the true text, every
// other entry that holds a text as empty.
void RecordWriter::ResetCaptures() {
  for (const auto& [j, kind] : resets_) {
    std::string& t = last_str_[static_cast<size_t>(j)];
    if (kind == Reset::Empty) {
      t.clear();
    } else {
      t.assign(kind == Reset::True ? settings_.XistTrueText
                                   : settings_.XistFalseText);
    }
  }
}

}  // namespace lorvex
