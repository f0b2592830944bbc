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

bool IsFieldCommand(FuncNum code) {
  switch (code) {
    case FuncNum::Aftr:
    case FuncNum::Bfor:
    case FuncNum::Each:
    case FuncNum::From:
    case FuncNum::Last:
    case FuncNum::Line:
    case FuncNum::Mstr:
    case FuncNum::Next:
    case FuncNum::Prev:
    case FuncNum::Upto:
    case FuncNum::Xist:
    case FuncNum::Onup:
    case FuncNum::Fals:
    case FuncNum::True:
    case FuncNum::Onst:
    case FuncNum::Nost:
      return true;
    default:
      return false;
  }
}

}  // namespace lorvex
