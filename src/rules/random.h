#pragma once
// The game's own random source: PCG32 (O'Neill, XSH-RR), fixed so that results are the same
// with every compiler and library.
#include <cstdint>

namespace pm {

class RandomSource {
 public:
  explicit RandomSource(uint64_t seed = 0) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t NextU32();
  // A fraction in [0, 1): NextU32() / 2^32, exact in double precision.
  double NextFraction();

 private:
  uint64_t state_ = 0;
};

}  // namespace pm
