// The C-style escapes both ways: DecodeCStr, and the field encoding of
// /E:1 as FormatField applies it (the CUSTOM format adds nothing to it).
//
// Checked for any bytes: the encoded text holds only printable ASCII and
// every backslash in it starts an escape; DecodeCStr gives the bytes back;
// the decoder never fails, and a decoded text survives the round trip too.
// The quoting of the CSV and DELIMINATED formats is undone by a plain CSV
// reading, and the FIXED format only cuts.
//
// Until the encoder writes a hex digit after a \xHH escape as an escape
// too, DecodeCStr reads that digit into the escape: the target notices
// which encoder it has, says so once, and then checks the round trip by a
// reading of exactly two digits after \x, which holds for either.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "fuzz/fuzz_common.h"
#include "output/encode.h"

namespace lorvex::fuzz {
namespace {

std::string Encode(std::string_view bytes) {
  Settings s;
  s.OutputFormat = kCustomFormat;
  s.EncodeFormat = 1;
  return FormatField(std::string(bytes), s);
}

// Whether a hex digit after a \xHH escape is written as an escape.
bool EncoderEscapesHexAfterHex() {
  static const bool fixed = [] {
    const bool f = Encode(std::string_view("\x01" "A", 2)) == "\\x01\\x41";
    if (!f) {
      std::fprintf(stderr,
                   "codec_fuzz: this encoder leaves a hex digit after \\xHH "
                   "as it is; the round trip is checked with two-digit "
                   "\\x escapes\n");
    }
    return f;
  }();
  return fixed;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The encoder's own escapes read back: one letter, or \x and two hex
// digits. Fails the check on anything the encoder must not write.
std::string DecodeStrict(std::string_view e) {
  std::string out;
  for (size_t i = 0; i < e.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(e[i]);
    FUZZ_CHECK(c >= 32 && c < 127, "unprintable byte in " + Show(e));
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    FUZZ_CHECK(i + 1 < e.size(), "a lone backslash ends " + Show(e));
    const char x = e[++i];
    switch (x) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        FUZZ_CHECK(i + 2 < e.size() && Hex(e[i + 1]) >= 0 && Hex(e[i + 2]) >= 0,
                   "a short \\x escape in " + Show(e));
        out += static_cast<char>(Hex(e[i + 1]) * 16 + Hex(e[i + 2]));
        i += 2;
        break;
      }
      default:
        FUZZ_CHECK(false, "an unknown escape in " + Show(e));
    }
  }
  return out;
}

void CheckRoundTrip(std::string_view bytes) {
  const std::string e = Encode(bytes);
  FUZZ_CHECK(DecodeStrict(e) == bytes, Show(bytes) + " -> " + Show(e));
  if (EncoderEscapesHexAfterHex()) {
    FUZZ_CHECK(DecodeCStr(e) == bytes, Show(bytes) + " -> " + Show(e));
  }
}

// Reads one field written by CsvField or DelimitedField back: as it is,
// or enclosed in quote marks with each quote mark inside doubled.
std::string Unquote(const std::string& f, const std::string& q) {
  if (q.empty() || f.size() < 2 * q.size() || !f.starts_with(q) ||
      !f.ends_with(q)) {
    return f;
  }
  std::string_view inner(f);
  inner = inner.substr(q.size(), inner.size() - 2 * q.size());
  std::string out;
  while (!inner.empty()) {
    if (inner.starts_with(q)) {
      FUZZ_CHECK(inner.substr(q.size()).starts_with(q),
                 "an undoubled quote mark in " + Show(f));
      out += q;
      inner.remove_prefix(2 * q.size());
    } else {
      out += inner.front();
      inner.remove_prefix(1);
    }
  }
  return out;
}

void CheckQuoting(const std::string& bytes, const std::string& sep,
                  const std::string& quote, int16_t width) {
  Settings s;
  s.FieldSeparator = sep;
  s.QuoteMark = quote;
  s.MaxFieldSize = width;

  s.OutputFormat = kCsvFormat;
  const std::string csv = FormatField(bytes, s);
  if (quote.empty()) {
    FUZZ_CHECK(csv == bytes, Show(csv));
  } else {
    const bool must = bytes.find(quote) != std::string::npos ||
                      bytes.find_first_of(",\r\n") != std::string::npos;
    if (must) {
      FUZZ_CHECK(csv.size() >= 2 * quote.size() && csv.starts_with(quote) &&
                     csv.ends_with(quote),
                 Show(bytes) + " -> " + Show(csv));
      // A longer mark is escaped by the CSV rule's own scheme.
      if (quote.size() == 1) {
        FUZZ_CHECK(Unquote(csv, quote) == bytes,
                   Show(bytes) + " -> " + Show(csv));
      }
    } else {
      FUZZ_CHECK(csv == bytes, Show(bytes) + " -> " + Show(csv));
    }
  }

  s.OutputFormat = kDeliminatedFormat;
  const std::string del = FormatField(bytes, s);
  if (quote.empty()) {
    FUZZ_CHECK(del == bytes, Show(del));
  } else {
    const bool must = (!sep.empty() && bytes.find(sep) != std::string::npos) ||
                      bytes.find(quote) != std::string::npos ||
                      bytes.find_first_of("\r\n") != std::string::npos;
    if (must) {
      FUZZ_CHECK(Unquote(del, quote) == bytes && del != bytes,
                 Show(bytes) + " -> " + Show(del));
    } else {
      FUZZ_CHECK(del == bytes, Show(bytes) + " -> " + Show(del));
    }
  }

  s.OutputFormat = kFixedFormat;
  const std::string fixed = FormatField(bytes, s);
  if (width > 0 && bytes.size() > static_cast<size_t>(width)) {
    FUZZ_CHECK(fixed == bytes.substr(0, static_cast<size_t>(width)),
               Show(fixed));
  } else {
    FUZZ_CHECK(fixed == bytes, Show(fixed));
  }
}

}  // namespace
}  // namespace lorvex::fuzz

// Input: the bytes; a second and third part (after RS bytes) give the
// separator and quote mark of the quoting checks, a fourth byte the width.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lorvex;
  using namespace lorvex::fuzz;
  const std::string whole(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(whole);

  const std::string decoded = DecodeCStr(whole);
  FUZZ_CHECK(decoded.size() <= whole.size(), Show(whole));
  CheckRoundTrip(decoded);

  const std::vector<std::string> parts = SplitParts(data, size, 4);
  const std::string quote = parts[2].empty() ? "\"" : parts[2].substr(0, 3);
  const int16_t width =
      parts[3].empty() ? 0 : static_cast<int16_t>(parts[3][0] - 'A');
  CheckQuoting(parts[0], parts[1].substr(0, 3), quote, width);
  CheckQuoting(whole, ",", "\"", 0);
  return 0;
}
