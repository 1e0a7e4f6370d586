/*
 * Checks how key events become the state a game frame polls. Arrow presses add up until KeyClear
 * empties them, while Z is a flag that follows the key itself and outlives a clear. LastKey is
 * kept apart from both: a press of whatever key sets it, and a release leaves it alone.
 */
#include "game/keyboard.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

TEST(Keyboard, ArrowsCountBetweenPollsAndZIsAFlag) {
  Keyboard k;
  for (int i = 0; i < 3; ++i) KeyDown(k, kKeyLeft);
  KeyDown(k, kKeyDown);
  EXPECT_EQ(k.KeyState[kLeft], 3);
  EXPECT_EQ(k.KeyState[kDown], 1);
  EXPECT_EQ(k.LastKey, kKeyDown);

  KeyDown(k, kKeyZ);
  KeyDown(k, kKeyZ);  // auto-repeat
  EXPECT_EQ(k.KeyState[kZ], 1);
  KeyClear(k);
  EXPECT_EQ(k.KeyState, (std::array<int16_t, 5>{0, 0, 0, 0, 1})) << "Z survives a clear";
  EXPECT_EQ(k.LastKey, 0);
  KeyUp(k, kKeyZ);
  EXPECT_EQ(k.KeyState[kZ], 0);
}

TEST(Keyboard, ZPressedAndReleasedBetweenPollsIsNeverSeen) {
  Keyboard k;
  KeyDown(k, kKeyZ);
  KeyUp(k, kKeyZ);
  EXPECT_EQ(k.KeyState[kZ], 0);
}

TEST(Keyboard, OtherKeysChangeOnlyLastKey) {
  Keyboard k;
  for (int16_t key : {int16_t{65}, int16_t{kKey0}, int16_t{kKeyEnter}, int16_t{kKeySpace}}) {
    KeyDown(k, key);
    EXPECT_EQ(k.LastKey, key);
    EXPECT_EQ(k.KeyState, (std::array<int16_t, 5>{}));
    KeyUp(k, key);
    EXPECT_EQ(k.LastKey, key);
  }
}

TEST(Keyboard, CountersStopAtTheirMaximum) {
  Keyboard k;
  // One below the int16_t maximum: the first press reaches 32767, and the other four must not wrap
  // it to a negative count.
  k.KeyState[kUp] = 32766;
  for (int i = 0; i < 5; ++i) KeyDown(k, kKeyUp);
  EXPECT_EQ(k.KeyState[kUp], 32767);
}

}  // namespace
}  // namespace pm
