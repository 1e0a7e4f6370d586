/*
 * Steps a 64-bit state linearly and scrambles the old state into 32 output bits, so equal seeds
 * give equal sequences.
 */
#include "rules/random.h"

namespace pm {

namespace {
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;  // one fixed stream; must be odd
}  // namespace

void RandomSource::Seed(uint64_t seed) {
  state_ = 0;
  NextU32();
  state_ += seed;
  NextU32();
}

uint32_t RandomSource::NextU32() {
  const uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const auto xorShifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<uint32_t>(old >> 59u);
  // The mask turns a left shift of 32, undefined when rot is 0, into 0.
  return (xorShifted >> rot) | (xorShifted << ((32u - rot) & 31u));
}

double RandomSource::NextFraction() { return static_cast<double>(NextU32()) / 4294967296.0; }

}  // namespace pm
