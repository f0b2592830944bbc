#include "output/encode.h"

#include <algorithm>
#include <utility>

namespace lorvex {
namespace {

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
    case kCsvFormat:
      return CsvField(std::move(text), settings.QuoteMark);
    case kFixedFormat:
      if (settings.MaxFieldSize > 0 &&
          text.size() > static_cast<size_t>(settings.MaxFieldSize)) {
        text.resize(static_cast<size_t>(settings.MaxFieldSize));
      }
      return text;
    case kDeliminatedFormat:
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

size_t JsonPieceEnd(std::string_view text, size_t from) {
  constexpr size_t kPiece = size_t{64} << 10;
  size_t end = std::min(text.size(), from + kPiece);
  // A piece takes up to three continuation bytes more, as many as a UTF-8
  // sequence can have, so each byte is escaped as it would be in one piece.
  for (int k = 0; k < 3 && end < text.size() &&
                  (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
       ++k) {
    ++end;
  }
  return end;
}

void OpenRecord(std::string& out, const Settings& settings) {
  if (settings.OutputFormat == kJsonLinesFormat) out += '{';
}

void OpenField(std::string& out, const RecordLayout::Record& r, size_t k,
               const Settings& settings) {
  if (settings.OutputFormat != kJsonLinesFormat) {
    if (k > 0) out += settings.FieldSeparator;
    return;
  }
  if (k > 0) out += ',';
  out += '"';
  AppendJsonText(out, r.keys[k]);  // keys are never encoded
  out += "\":\"";
}

void AppendFormatted(std::string& out, std::string_view value,
                     const Settings& settings) {
  const bool json = settings.OutputFormat == kJsonLinesFormat;
  if (json && settings.EncodeFormat != 1) {
    AppendJsonText(out, value);  // nothing to encode
  } else if (json) {
    AppendJsonText(out, FormatField(std::string(value), settings));
  } else {
    out += FormatField(std::string(value), settings);
  }
}

void CloseField(std::string& out, const Settings& settings) {
  if (settings.OutputFormat == kJsonLinesFormat) out += '"';
}

void CloseRecord(std::string& out, const Settings& settings) {
  out += settings.OutputFormat == kJsonLinesFormat ? "}\n" : "\r\n";
}

std::string HeaderText(const RecordLayout::Record& r,
                       const Settings& settings) {
  std::string line;
  for (size_t k = 0;
       k < r.fields.size() && r.fields[k].kind != RecordLayout::Kind::kNone;
       ++k) {
    if (k > 0) line += settings.FieldSeparator;
    if (!r.names[k].empty()) {
      line += FormatField(std::string(r.names[k]), settings);
    }
  }
  line += "\r\n";
  return line;
}

}  // namespace lorvex
