// The drifting frame colour: each channel bounces between about 0 and 0.5 on fresh randoms.
#include "game/frame_colour.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

// Checks how the three colour channels drift by their steps, turn past 0 and 0.5, and pack into
// one colour. A second RandomSource with the same seed runs beside the one given to Step, so a
// test can predict each new step and, by comparing the next raw values, prove how many randoms
// were drawn. The two turn formulas are restated here: a fraction of 0.5 gives -0.006 or 0.006.
float TurnDown(double r) { return static_cast<float>(-(r / 100) - 0.001); }
float TurnUp(double r) { return static_cast<float>(r / 100 + 0.001); }

TEST(FrameColour, GreenGoesBelowZeroInTheSeventeenthFrameAndTurnsUp) {
  RandomSource random(12345);
  RandomSource reference(12345);
  FrameColour f;
  EXPECT_EQ(f.ToColour(), 0x808080u);
  // Green falls 0.03 a frame from 0.5: 0.02 is left after 16 frames, -0.01 after 17.
  for (int frame = 1; frame <= 16; ++frame) {
    f.Step(random);
    ASSERT_GE(f.green, 0.0f) << "frame " << frame;
  }
  // Copies are drawn from, so neither sequence moves on before the turn below.
  RandomSource untouched = random;
  RandomSource fresh = reference;
  EXPECT_EQ(untouched.NextU32(), fresh.NextU32()) << "no random drawn while nothing turns";

  f.Step(random);
  EXPECT_LT(f.green, 0.0f);
  EXPECT_NEAR(f.green, -0.01f, 1e-5f);
  EXPECT_EQ((f.ToColour() >> 8) & 0xFF, 0u) << "drawn once at that value, clamped";
  EXPECT_EQ(f.stepGreen, TurnUp(reference.NextFraction()));
  EXPECT_GE(f.stepGreen, 0.001f);
  EXPECT_LE(f.stepGreen, 0.011f);
  EXPECT_EQ(f.stepRed, -0.015f);
  EXPECT_EQ(f.stepBlue, -0.01f);

  const float before = f.green;
  f.Step(random);
  EXPECT_GT(f.green, before);
}

TEST(FrameColour, TurnsDownFirstThenUpEachInBlueGreenRedOrder) {
  RandomSource random(99);
  RandomSource reference(99);
  FrameColour f;
  f.blue = 0.005f;  // will go below 0
  f.stepBlue = -0.01f;
  f.green = 0.495f;  // will pass 0.5
  f.stepGreen = 0.01f;
  f.red = 0.499f;  // will pass 0.5
  f.stepRed = 0.002f;
  f.Step(random);

  // Green at 0.505 and red at 0.501 turn down before blue at -0.005 turns up, so blue takes the
  // third draw.
  const double r1 = reference.NextFraction(), r2 = reference.NextFraction(), r3 = reference.NextFraction();
  EXPECT_EQ(f.stepGreen, TurnDown(r1));
  EXPECT_EQ(f.stepRed, TurnDown(r2));
  EXPECT_EQ(f.stepBlue, TurnUp(r3));
  EXPECT_EQ(random.NextU32(), reference.NextU32()) << "exactly three randoms drawn";
  EXPECT_GT(f.green, 0.5f) << "channels are never clamped";
}

TEST(FrameColour, ExactlyHalfOrZeroDoesNotTurn) {
  RandomSource random(5);
  RandomSource reference(5);
  FrameColour f;
  f.red = 0.5f;
  f.green = 0.0f;
  // Zero steps hold red and green exactly on their limits.
  f.stepRed = f.stepGreen = f.stepBlue = 0.0f;
  f.Step(random);
  EXPECT_EQ(f.stepRed, 0.0f);
  EXPECT_EQ(f.stepGreen, 0.0f);
  EXPECT_EQ(random.NextU32(), reference.NextU32());
}

TEST(FrameColour, ColourFromTheChannelsClampedAtTheEdges) {
  FrameColour f;
  f.red = 0.2f;
  f.green = 0.4f;
  f.blue = -0.03f;
  // Blue is the top byte and red the lowest: 0.2 x 255 = 51 = 0x33.
  EXPECT_EQ(f.ToColour(), 0x006633u);
  f.blue = 0.52f;
  EXPECT_EQ(f.ToColour() >> 16, 133u);  // 132.6
}

}  // namespace
}  // namespace pm
