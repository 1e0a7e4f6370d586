#pragma once
// A clear as the line check reports it, for tests of what announces it.
#include <cstdint>

#include "rules/line_check.h"

namespace pm::testing {

// The clear of the combo-th line of a chain, anchored at board cell (x, y).
inline LineClear Chain(int32_t combo, int16_t x = 0, int16_t y = 0) { return LineClear{combo, combo * 50 + 50, x, y}; }

}  // namespace pm::testing
