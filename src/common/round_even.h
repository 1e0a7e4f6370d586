#pragma once
// The one conversion from fractions to whole numbers used throughout the game:
// nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
#include <cmath>
#include <cstdint>
#include <limits>

namespace pm {

// Exact for every double: nearbyint rounds in the current rounding mode, which is
// round-to-nearest-even, since the game never changes it.
inline double RoundEven(double v) { return std::nearbyint(v); }

// The rounded value in the integer type; a value beyond the type's range gives its nearest
// end, and NaN gives 0, so no input can make the conversion undefined.
template <class Int>
Int RoundTo(double v) {
  const double r = RoundEven(v);
  if (std::isnan(r)) return 0;
  if (r <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
  if (r >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
  return static_cast<Int>(r);
}

inline int16_t RoundToInt16(double v) { return RoundTo<int16_t>(v); }
inline int32_t RoundToInt32(double v) { return RoundTo<int32_t>(v); }

}  // namespace pm
