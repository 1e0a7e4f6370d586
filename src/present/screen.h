#pragma once
// The square picture: its size from the window, the device rectangle, and presenting it
// centred in the picture area.
#include <cstdint>

#include "platform/rect.h"

namespace pm {

class Surface;
class Window;

// The game window's own facts, handed to the backend that opens it: the client area's size
// and the caption.
constexpr int kClientWidth = 431;
constexpr int kClientHeight = 363;
inline constexpr const char* kGameCaption = "Vemo_tal's - Puzzle - Pelmarrow Ver1.3";

struct ScreenGeometry {
  int16_t ScreenSize = 0;  // a multiple of 12
  int16_t CellSize = 0;    // ScreenSize / 12
};

// The largest multiple of 12 that fits the smaller side of the picture area.
ScreenGeometry ComputeScreenGeometry(double innerWidth, double innerHeight);

// Each argument converted to a 32-bit integer, nearest, halves to even.
Rect InRect(double x1, double y1, double x2, double y2);

// Where the picture goes on the screen: centred in the picture area's screen rectangle.
Rect CentredDestination(const Rect& pictureArea, int16_t screenSize);

// Copies the whole back buffer (screenSize square) centred onto the picture area, and forgets
// what was drawn into it before: the window may send only what is drawn from then on.
void DrawDisplay(Window& window, Surface& backBuffer, int16_t screenSize);

}  // namespace pm
