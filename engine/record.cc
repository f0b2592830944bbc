#include "engine/record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/find.h"
#include "base/text.h"
#include "output/encode.h"

namespace lorvex {
namespace {

// A capture at least this long is written without a copy when it can be.
constexpr size_t kDirectField = size_t{1} << 20;

// The text of operand k of entry i, empty when absent or not in the pool.
std::string_view OpText(const Program& prog, int64_t i, int k) {
  const int32_t r = prog.Op(i, k);
  if (r < 0 || r >= static_cast<int64_t>(prog.ParamStr.size())) return {};
  return prog.ParamStr[static_cast<size_t>(r)];
}

bool GetsText(FuncNum f) { return HasFact(f, fact::kGetsText); }

}  // namespace

RecordWriter::RecordWriter(const Program& prog, const Settings& settings,
                           std::vector<std::string>& last_str,
                           LookupFiles& lookups, Output& out, size_t max_text)
    : prog_(prog),
      settings_(settings),
      last_str_(last_str),
      lookups_(lookups),
      out_(out),
      max_text_(max_text),
      layout_(prog) {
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
          std::make_unique<DateReader>(OpText(prog, j, 1), settings.DateFormat);
    }
  }
}

namespace {

// The slot of an input.
[[gnu::always_inline]] inline size_t ConvertedIndex(std::string_view in) {
  return static_cast<size_t>(ShortTextHash(in) >> 55);  // below 512
}

}  // namespace

FieldContext RecordWriter::Context(const std::vector<std::string_view>* views) {
  FieldContext ctx{prog_, last_str_, lookups_};
  ctx.max_text = max_text_;
  ctx.views = views;
  ctx.date_layout = settings_.DateFormat;
  return ctx;
}

// Out of line: a slot's alignment would have every function that makes
// one realign its stack.
void RecordWriter::ConvertedFields::Clear(char q) {
  slots.assign(kConvertedSlots, Converted());
  quote = q;
}

// A huge JSON value goes out escaped piece by piece, so that it costs no
// escaped copy of its own.
void RecordWriter::PutJsonText(std::string_view text) {
  for (size_t i = 0, end; i < text.size(); i = end) {
    end = JsonPieceEnd(text, i);
    scratch_.clear();
    AppendJsonText(scratch_, text.substr(i, end - i));
    out_.Put(scratch_);
  }
}

[[gnu::always_inline]] inline void RecordWriter::PutConverted(
    const Part& field, std::string_view in,
    const std::vector<std::string_view>* views, RecordBuf& out, char quote) {
  const size_t i = static_cast<size_t>(field.at);
  if (DateReader* date = dates_[i].get()) {
    AppendCsvField(out, date->Read(in), quote);
    return;
  }
  Converted* slot = nullptr;
  if (ConvertedFields* c = converted_[i].get();
      c != nullptr && in.size() <= kConvertedInput) {
    if (c->slots.empty() || c->quote != quote) c->Clear(quote);
    slot = &c->slots[ConvertedIndex(in)];
  }
  if (slot != nullptr && slot->in_size == in.size() &&
      SameShortText(std::string_view(slot->in, slot->in_size), in)) {
    // The whole slot's field bytes, of which its size are the field's.
    char* d = out.Extend(kConvertedField);
    std::memcpy(d, slot->csv, kConvertedField);
    out.CommitTo(d + slot->csv_size);
    return;
  }
  FieldContext ctx = Context(views);
  scratch_.clear();
  AppendConverted(ctx, field.at, scratch_);
  const size_t at = out.size();
  AppendCsvField(out, scratch_, quote);
  if (slot != nullptr && out.size() - at <= kConvertedField) {
    slot->in_size = static_cast<uint8_t>(in.size());
    slot->csv_size = static_cast<uint8_t>(out.size() - at);
    if (!in.empty()) std::memcpy(slot->in, in.data(), in.size());
    std::memcpy(slot->csv, out.data() + at, slot->csv_size);
  }
}

// A huge capture goes out as it is rather than through a copy when no later
// field of the record can stop it and it needs no quoting.
void RecordWriter::PutHuge(const Record& r, size_t k, std::string_view before,
                           std::string_view text, RecordBuf& out, char quote) {
  out.append(before);
  if (!r.NothingStopsAfter(k) ||
      HoldsAnyOf(text.data(), text.size(), ',', quote, '\r', '\n')) {
    AppendCsvField(out, text, quote);
    return;
  }
  if (&out != &out_.Pending()) {
    out_.Put(out.View());
    out.clear();
  }
  out_.Put(text);
}

bool RecordWriter::PutValue(const Record& r, const Part& field,
                            std::string_view before,
                            const std::vector<std::string_view>* views,
                            RecordBuf& out, char quote) {
  FieldContext ctx = Context(views);
  scratch_.clear();
  if (!AppendFieldValue(ctx, r, field, scratch_)) {
    too_long_ = ctx.too_long_entry;
    return false;
  }
  out.append(before);
  AppendCsvField(out, scratch_, quote);
  return true;
}

// One function for both kinds of texts: the record's hot loop pays for no
// test of which kind it reads.
template <typename Texts>
[[gnu::always_inline]] inline bool RecordWriter::PutCsv(
    const Record& r, const Texts& texts,
    const std::vector<std::string_view>* views, RecordBuf& out,
    std::string_view clean) {
  using Kind = RecordLayout::Kind;
  const char quote = settings_.QuoteMark[0];
  const std::string_view sep = settings_.FieldSeparator;
  const size_t start = out.size();
  // Stores into the record may alias anything: the texts and the fields
  // are read through pointers of their own, which need no reload.
  const auto* const entry = texts.data();
  const size_t text_count = texts.size();
  const Part* const fields = r.fields.data();
  const Part* const fields_end = fields + r.fields.size();
  std::string_view gap;  // the separator: none before the first field
  for (const Part* f = fields; f != fields_end; ++f) {
    const Part& field = *f;
    const std::string_view before = gap;
    gap = sep;
    if (field.kind == Kind::kCapture) {
      const std::string_view text = entry[static_cast<size_t>(field.at)];
      if (text.size() < kDirectField) {
        PutCsvField(out, before, text, quote, clean);
      } else {
        PutHuge(r, static_cast<size_t>(f - fields), before, text, out, quote);
      }
    } else if (field.kind == Kind::kConverting) {
      out.append(before);
      const size_t in = static_cast<size_t>(field.in);
      PutConverted(field,
                   field.in >= 0 && in < text_count
                       ? std::string_view(entry[in])
                       : std::string_view(),
                   views, out, quote);
    } else if (field.kind == Kind::kFirst && field.plain) {
      // The first member not empty once trimmed.
      std::string_view piece;
      for (const Part& m : r.Members(field)) {
        piece = Trim(entry[static_cast<size_t>(m.at)]);
        if (!piece.empty()) break;
      }
      PutCsvField(out, before, piece, quote, clean);
    } else if (!PutValue(r, field, before, views, out, quote)) {
      out.Truncate(start);
      return false;
    }
  }
  out += '\r';
  out += '\n';
  if (&out == &out_.Pending()) {
    out_.Added();
  } else {
    out_.Put(out.View());
  }
  return true;
}

bool RecordWriter::PutFormatted(const Record& r) {
  // A huge capture is escaped straight from its text when no later field
  // can stop the record.
  const bool stream =
      settings_.OutputFormat == kJsonLinesFormat && settings_.EncodeFormat <= 0;
  FieldContext ctx = Context(nullptr);
  record_.clear();
  OpenRecord(record_, settings_);
  for (size_t k = 0; k < r.fields.size(); ++k) {
    const Part& field = r.fields[k];
    const bool capture = field.kind == RecordLayout::Kind::kCapture;
    std::string_view value;
    if (capture) {
      value = last_str_[static_cast<size_t>(field.at)];
    } else {
      scratch_.clear();
      if (!AppendFieldValue(ctx, r, field, scratch_)) {
        too_long_ = ctx.too_long_entry;
        return false;
      }
      value = scratch_;
    }
    OpenField(record_, r, k, settings_);
    if (stream && capture && value.size() >= kDirectField &&
        r.NothingStopsAfter(k)) {
      out_.Put(record_);
      record_.clear();
      PutJsonText(value);
    } else {
      AppendFormatted(record_, value, settings_);
    }
    CloseField(record_, settings_);
  }
  CloseRecord(record_, settings_);
  out_.Put(record_);
  return true;
}

bool RecordWriter::WriteViews(int64_t first, int64_t last,
                              const std::vector<std::string_view>& views,
                              std::string_view clean) {
  if (!IsPlainCsv(settings_)) return false;
  const Record& r = layout_.Of(first, last);
  // The record is built where the output keeps its bytes.
  return r.plain && PutCsv(r, views, &views, out_.Pending(), clean);
}

bool RecordWriter::Write(int64_t first, int64_t last) {
  if (IsPlainCsv(settings_)) {
    csv_.clear();
    if (!PutCsv(layout_.Of(first, last), last_str_, nullptr, csv_, {})) {
      return false;
    }
  } else if (!PutFormatted(settings_.OutputFormat == kJsonLinesFormat
                               ? layout_.Keyed(first, last)
                               : layout_.Of(first, last))) {
    return false;
  }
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
