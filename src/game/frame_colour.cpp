#include "game/frame_colour.h"

namespace pm {

namespace {
// A random number is drawn only when a channel actually turns, so the draws stay in step
// with the rest of the game's random sequence.
void TurnDownIfHigh(float channel, float& step, RandomSource& random) {
  if (channel > 0.5f) step = static_cast<float>(-(random.NextFraction() / 100) - 0.001);
}
void TurnUpIfLow(float channel, float& step, RandomSource& random) {
  if (channel < 0.0f) step = static_cast<float>(random.NextFraction() / 100 + 0.001);
}
}  // namespace

void FrameColour::Step(RandomSource& random) {
  blue += stepBlue;
  green += stepGreen;
  red += stepRed;
  TurnDownIfHigh(blue, stepBlue, random);
  TurnDownIfHigh(green, stepGreen, random);
  TurnDownIfHigh(red, stepRed, random);
  TurnUpIfLow(blue, stepBlue, random);
  TurnUpIfLow(green, stepGreen, random);
  TurnUpIfLow(red, stepRed, random);
}

Colour FrameColour::ToColour() const { return CreateColorRGBA(red, green, blue, 0.0f); }

}  // namespace pm
