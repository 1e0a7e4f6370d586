// Where the client picture goes: the scale a window opens at on displays of every size, and
// the rectangle the picture is shown in for windows of every size.
#include "platform/sdl/sdl_scale.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

constexpr PixelSize kClient{431, 363};

TEST(AutoScale, LargestWhoseWindowFitsThreeQuartersOfTheUsableArea) {
  struct Case {
    PixelSize usable;
    double pixelsPerPoint;
    int scale;
  };
  const Case cases[] = {
      {{1024, 768}, 1, 1},    // 862 x 726 would pass 768 x 576
      {{1280, 1024}, 1, 2},   // 960 x 768 holds 862 x 726
      {{1920, 1040}, 1, 2},   // a full-HD desktop less its panel: 780 rows hold two, not three
      {{2560, 1400}, 1, 2},   // 1050 rows: still one short of 1089
      {{2560, 1452}, 1, 3},   // exactly 1089 rows
      {{3840, 2120}, 1, 4},
      {{320, 240}, 1, 1},     // tiny: never below 1
      {{0, 0}, 1, 1},
      {{100000, 100000}, 1, 64},  // huge: capped
      {{1440, 900}, 2, 3},    // high DPI: 2880 x 1800 pixels, 2160 x 1350 of them for the window
      {{1280, 800}, 1.5, 2},  // fractional: 1920 x 1200 pixels
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoScale(c.usable, c.pixelsPerPoint, kClient), c.scale)
        << c.usable.w << "x" << c.usable.h << " at " << c.pixelsPerPoint;
}

TEST(WindowPointsForScale, HoldsTheScaledPictureInPixels) {
  EXPECT_EQ(WindowPointsForScale(kClient, 1, 1), (PixelSize{431, 363}));
  EXPECT_EQ(WindowPointsForScale(kClient, 2, 1), (PixelSize{862, 726}));
  EXPECT_EQ(WindowPointsForScale(kClient, 4, 2), (PixelSize{862, 726}));
  // 1293 x 1089 pixels at two to a point: rounded up, so the drawable is never a pixel short.
  EXPECT_EQ(WindowPointsForScale(kClient, 3, 2), (PixelSize{647, 545}));
  EXPECT_EQ(ShowClient(PixelSize{647 * 2, 545 * 2}, kClient).scale, 3);
}

TEST(ShowClient, CentredAtTheLargestIntegerScaleThatFits) {
  struct Case {
    PixelSize output;
    ShownRect shown;
  };
  const Case cases[] = {
      {{431, 363}, {0, 0, 431, 363, 1}},
      {{728, 566}, {148, 101, 431, 363, 1}},  // not yet room for two: centred at one
      {{862, 726}, {0, 0, 862, 726, 2}},
      {{1024, 768}, {81, 21, 862, 726, 2}},  // full screen under Xvfb
      {{1920, 1080}, {529, 177, 862, 726, 2}},  // 1089 rows would be 9 too many
      {{40000, 40000}, {174, 3302, 39652, 33396, 92}},
      // Smaller than the picture: shrunk with its proportions, the height deciding here.
      {{200, 100}, {41, 0, 118, 100, 0}},
      {{431, 362}, {1, 0, 429, 362, 0}},
      {{300, 1000}, {0, 374, 300, 252, 0}},  // the width deciding
      {{1, 1}, {0, 0, 1, 1, 0}},
      {{0, 0}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowClient(c.output, kClient), c.shown) << c.output.w << "x" << c.output.h;
}

}  // namespace
}  // namespace pm
