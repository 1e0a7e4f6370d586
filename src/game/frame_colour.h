#pragma once
// The drifting colour of the board frame, the vanishing boxes, the time-bar frame and the
// rotate-mode lines.
#include "platform/colour.h"
#include "rules/random.h"

namespace pm {

struct FrameColour {
  float red = 0.5f;
  float green = 0.5f;
  float blue = 0.5f;
  float stepRed = -0.015f;
  float stepGreen = -0.03f;
  float stepBlue = -0.01f;

  void Reset() { *this = FrameColour{}; }
  // One frame's step, bouncing each channel between about 0 and 0.5.
  void Step(RandomSource& random);
  Colour ToColour() const;
};

}  // namespace pm
