/*
 * Checks that rounding a double to a 16-bit or 32-bit integer sends halves to the even neighbour
 * and holds values out of range at the nearest limit.
 */
#include "common/round_even.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pm {
namespace {

TEST(RoundEven, NearestWithHalvesToTheEvenNeighbour) {
  const struct {
    // Exact halves show the rule: 31.5 goes up to 32, but 58.5 goes down to 58.
    double in;
    int32_t out;
  } cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2},     {-0.5, 0},    {-1.5, -2},  {-2.5, -2},
               {31.5, 32}, {58.5, 58}, {118.5, 118}, {37.5, 38},   {62.5, 62},  {2.4999, 2},
               {2.5001, 3}, {-7.6, -8}, {150.5, 150}, {151.5, 152}, {0.0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundToInt32(c.in), c.out) << c.in;
    EXPECT_EQ(RoundToInt16(c.in), c.out) << c.in;
  }
}

TEST(RoundEven, ValuesBeyondTheTypeGiveItsNearestEnd) {
  EXPECT_EQ(RoundToInt16(32767.4), 32767);
  EXPECT_EQ(RoundToInt16(40000.0), 32767);
  EXPECT_EQ(RoundToInt16(-1e300), -32768);
  EXPECT_EQ(RoundToInt32(2147483647.5), 2147483647);
  EXPECT_EQ(RoundToInt32(-2147483648.5), -2147483648);
  EXPECT_EQ(RoundToInt32(1.0 / 0.0), 2147483647);
  // NaN has no nearest end, so it gives 0.
  EXPECT_EQ(RoundToInt32(std::nan("")), 0);
}

}  // namespace
}  // namespace pm
