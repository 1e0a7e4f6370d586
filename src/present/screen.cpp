#include "present/screen.h"

#include <algorithm>

#include "common/round_even.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace pm {

ScreenGeometry ComputeScreenGeometry(double innerWidth, double innerHeight) {
  // Clamped first so an absurd window size can't overflow the 16-bit sizes.
  const double side = std::clamp(std::min(innerWidth, innerHeight), 0.0, 32767.0);
  ScreenGeometry g;
  g.ScreenSize = RoundToInt16(side);
  g.ScreenSize = static_cast<int16_t>(g.ScreenSize - g.ScreenSize % 12);
  g.CellSize = static_cast<int16_t>(g.ScreenSize / 12);
  return g;
}

Rect InRect(double x1, double y1, double x2, double y2) {
  return Rect{RoundToInt32(x1), RoundToInt32(y1), RoundToInt32(x2), RoundToInt32(y2)};
}

Rect CentredDestination(const Rect& pictureArea, int16_t screenSize) {
  const double w = static_cast<double>(pictureArea.Right) - pictureArea.Left;
  const double h = static_cast<double>(pictureArea.Bottom) - pictureArea.Top;
  Rect r;
  r.Left = RoundToInt32(pictureArea.Left + (w - screenSize) / 2.0);
  r.Top = RoundToInt32(pictureArea.Top + (h - screenSize) / 2.0);
  r.Right = r.Left + screenSize;
  r.Bottom = r.Top + screenSize;
  return r;
}

void DrawDisplay(Window& window, Surface& backBuffer, int16_t screenSize) {
  const Rect dest = CentredDestination(window.GetWindowRect(), screenSize);
  window.Present(backBuffer, InRect(0, 0, screenSize, screenSize), dest);
  // The window holds this picture now: the next present needs only what is drawn after it.
  backBuffer.ForgetTouched();
}

}  // namespace pm
