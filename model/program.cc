/*
 * Scans kMnemonics row by row for an exact match and returns a pointer into that static table.
 */
#include "model/program.h"

namespace lorvex {

const Mnemonic* FindMnemonic(std::string_view upper_name) {
  for (const Mnemonic& m : kMnemonics) {
    if (m.name == upper_name) return &m;
  }
  return nullptr;
}

const Mnemonic* MnemonicOf(FuncNum code) {
  for (const Mnemonic& m : kMnemonics) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

}  // namespace lorvex
