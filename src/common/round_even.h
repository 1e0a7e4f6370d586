#pragma once
// The one conversion from fractions to whole numbers used throughout the game:
// nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
#include <cmath>
#include <cstdint>

namespace pm {

inline double RoundEven(double v) {
  // nearbyint follows the current rounding mode, which is round-to-nearest-even
  // unless someone changed it; std::remainder-free and exact for all doubles.
  return std::nearbyint(v);
}

inline int16_t RoundToInt16(double v) { return static_cast<int16_t>(RoundEven(v)); }
inline int32_t RoundToInt32(double v) { return static_cast<int32_t>(RoundEven(v)); }

}  // namespace pm
