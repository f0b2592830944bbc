#include "engine/record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/find.h"
#include "model/text.h"
#include "output/encode.h"

namespace lorvex {
namespace {

// A CSV field at least this long is written without a copy when it can be.
constexpr size_t kDirectField = size_t{1} << 20;

// The text of operand k of entry i, empty when absent or not in the pool.
std::string_view OpText(const Program& prog, int64_t i, int k) {
  const int32_t r = prog.Op(i, k);
  if (r < 0 || r >= static_cast<int64_t>(prog.ParamStr.size())) return {};
  return prog.ParamStr[static_cast<size_t>(r)];
}

bool GetsText(FuncNum f) { return HasFact(f, fact::kGetsText); }

bool IsFormattingEntry(FuncNum f) { return HasFact(f, fact::kFormats); }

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
      walk_(prog),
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
// escaped copy of its own.
void RecordWriter::PutJsonText(std::string_view text) {
  for (size_t i = 0, end; i < text.size(); i = end) {
    end = JsonPieceEnd(text, i);
    scratch_.clear();
    AppendJsonText(scratch_, text.substr(i, end - i));
    out_.Put(scratch_);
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
  if (settings_.OutputFormat != kCsvFormat || settings_.EncodeFormat > 0 ||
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
  ctx.layout = &layout_;
  const bool json = settings_.OutputFormat == kJsonLinesFormat;
  record_.clear();
  if (json) {
    record_ += '{';
    used_keys_.clear();
    next_suffix_.clear();
  }
  // A CSV field of a plain capture is written straight from the capture.
  const bool plain_csv = settings_.OutputFormat == kCsvFormat &&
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
