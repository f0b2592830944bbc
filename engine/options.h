// OPTS: an option change made by the routine during the scan. Internal to
// engine/.
#pragma once

#include <cstdint>

#include "model/program.h"
#include "model/settings.h"

namespace lorvex {

// Sets the option that entry i names (Op1, such as "/C", in any letter
// case) to its value (Op3, kept in its own case) with the meaning of the
// switch. Names without the leading "/" or not in the table change nothing,
// and so do /F, /H and /R.
void ApplyOpts(const Program& prog, int64_t i, Settings& settings);

}  // namespace lorvex
