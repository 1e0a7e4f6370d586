#pragma once
// The colours SetBlock tries for a refill, apart from the board, so their order can be seen.
#include <cstdint>

#include "common/round_even.h"

namespace pm {

constexpr int kColourTries = 7;

// Steps from the first candidate through the colours, carrying its fraction until it passes
// 7 and starting again at exactly 1. rejected(colour) says whether a try fails. Returns the
// first colour not rejected, or 0 when all seven tries fail.
template <class Rejected>
int16_t TryColours(float candidate, Rejected&& rejected) {
  for (int tries = 1; tries <= kColourTries; ++tries) {
    if (candidate > 7.0f) candidate = 1.0f;
    const int16_t colour = RoundToInt16(candidate);
    if (!rejected(colour)) return colour;
    candidate += 1.0f;
  }
  return 0;
}

}  // namespace pm
