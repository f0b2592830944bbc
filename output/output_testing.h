// Test helper: settings for an output format, field separator and quote
// mark.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model/settings.h"

namespace lorvex::testing {

inline Settings Format(int16_t format, std::string sep = ",",
                       std::string quote = "\"") {
  Settings s;
  s.OutputFormat = format;
  s.FieldSeparator = std::move(sep);
  s.QuoteMark = std::move(quote);
  return s;
}

}  // namespace lorvex::testing
