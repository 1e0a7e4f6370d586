#pragma once
// Where the game's fixed-size client picture goes in a window of any size: the integer scale a
// new window opens at, and the rectangle the picture is shown in.
#include <cstdint>

namespace pm {

struct PixelSize {
  int w = 0;
  int h = 0;
  bool operator==(const PixelSize&) const = default;
};

// The largest scale N whose window, N client pixels to a side per picture pixel, fits in
// three quarters of the usable area; at least 1. The usable area is in points, as displays
// report it; pixelsPerPoint is the window's drawable size over its size in points (1 without
// high DPI), so the scale counts real pixels.
int AutoScale(PixelSize usablePoints, double pixelsPerPoint, PixelSize client);

// The window size in points whose drawable holds the client picture at the scale.
PixelSize WindowPointsForScale(PixelSize client, int scale, double pixelsPerPoint);

// The rectangle of an output (the window's drawable, in pixels) that shows the client
// picture: centred at the largest integer scale that fits, or, when even scale 1 does not
// fit, shrunk to fit with the picture's proportions (scale 0 then). Empty for an empty output.
struct ShownRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int scale = 0;
  bool operator==(const ShownRect&) const = default;
};
ShownRect ShowClient(PixelSize output, PixelSize client);

}  // namespace pm
