#include "present/sprites.h"

namespace pm {

namespace {
// The stripe colour: each channel reduced by `first` and then by `second`. Red and blue trade
// places, as the sprites always have.
Colour Shade(float r, float g, float b, double first, double second) {
  return CreateColorRGBA(static_cast<float>(b - first - second),
                         static_cast<float>(g - first - second),
                         static_cast<float>(r - first - second), 0.0f);
}
}  // namespace

void BoxCreate(Surface& sprite, int16_t cellSize, Colour c) {
  const float r = ColorGetRed(c);
  const float g = ColorGetGreen(c);
  const float b = ColorGetBlue(c);
  sprite = Surface(cellSize, cellSize);
  if (sprite.Empty()) return;  // nothing to shade, and i / cellSize would divide by zero
  sprite.BltColorFill(Rect{0, 0, cellSize, cellSize}, kBlack);
  const double size = cellSize;

  // Upper-left half, full colour at the corner down to a quarter darker on the anti-diagonal.
  for (int i = 0; i <= cellSize; ++i) {
    sprite.SetForeColor(Shade(r, g, b, i / size / 4.0, 0.0));
    sprite.DrawLine(i + 1, 1, 0, i);
  }
  // Lower-right half, drawn from the corner back to the anti-diagonal, so the anti-diagonal
  // ends up exactly a quarter darker.
  for (int i = cellSize; i >= 0; --i) {
    sprite.SetForeColor(Shade(r, g, b, i / size / 4.0, 0.25));
    sprite.DrawLine(cellSize - 1, i + 1, i, cellSize - 1);
  }
}

void CreateBlockSprites(std::array<Surface, 8>& sprites, int16_t cellSize) {
  for (size_t k = 1; k < kBlockColours.size(); ++k) BoxCreate(sprites[k], cellSize, kBlockColours[k]);
}

}  // namespace pm
