/*
 * Turns raw bytes and compiled entries into printable words on one line; EntryLabel quotes its
 * text operands through TraceText, so they get the same escapes and a cut at 200 bytes.
 */
#include "engine/trace.h"

namespace lorvex {

std::string TraceText(std::string_view text, size_t limit) {
  const std::string_view shown = text.substr(0, limit);
  std::string out = "\"";
  for (const char c : shown) {
    // Plain char may be signed; as unsigned, a byte such as 0xC3 stays 195, falls outside the
    // control range and passes through unchanged.
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
  // The limit counts bytes before escaping, so the quoted part can be longer than it.
  if (shown.size() < text.size()) {
    out += "... (" + std::to_string(text.size()) + " bytes)";
  }
  return out;
}

std::string EntryLabel(const Program& prog, int64_t i) {
  const Mnemonic& m = CommandOf(prog.Func(i));
  std::string out = "#" + std::to_string(i + 1) + " " + std::string(m.name);
  char sep = ' ';
  for (int k = 1; k <= 3; ++k) {
    const OpKind kind = m.ops[static_cast<size_t>(k - 1)];
    if (kind == OpKind::Unused) continue;
    // An absent optional text is skipped before sep is used, so it leaves no stray comma.
    if (kind == OpKind::OptText && prog.Op(i, k) < 0) continue;
    out += sep;
    sep = ',';
    out += kind == OpKind::Number ? std::to_string(prog.Op(i, k))
                                  : TraceText(prog.Text(i, k), 200);
  }
  return out;
}

}  // namespace lorvex
