// The random source must give the same numbers everywhere: PCG32 XSH-RR on one fixed stream.
#include "rules/random.h"

#include <gtest/gtest.h>

#include <array>

namespace pm {
namespace {

// From an independent big-integer reimplementation of the reference algorithm, which gives
// the published first outputs for seed 42, stream 54 (0xa15c02b7, 0x7b47f409, ...).
TEST(RandomSource, FirstOutputsMatchTheReferenceGenerator) {
  struct Case {
    uint64_t seed;
    std::array<uint32_t, 4> outputs;
  };
  for (const Case& c : {Case{0, {0xe823a24eu, 0x7a7ecbd9u, 0x89fd6c06u, 0xae646aa8u}},
                        Case{12345, {0x5421840fu, 0xbca9019bu, 0xc8519e77u, 0x9105380bu}}}) {
    RandomSource random(c.seed);
    for (uint32_t want : c.outputs) EXPECT_EQ(random.NextU32(), want) << "seed " << c.seed;
  }
}

TEST(RandomSource, FractionIsTheNextOutputOverTwoToThe32AndReseedingRestarts) {
  RandomSource random(77);
  RandomSource reference(77);
  for (int i = 0; i < 1000; ++i) {
    const double r = random.NextFraction();
    ASSERT_EQ(r, reference.NextU32() / 4294967296.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  random.Seed(77);
  EXPECT_EQ(random.NextU32(), RandomSource(77).NextU32());
}

}  // namespace
}  // namespace pm
