#pragma once
// What the game asks of a font: measuring and drawing text. The window font that backs it (a
// Japanese gothic face, 13 pixels, bold, drawn without anti-aliasing) is opened by the SDL
// side of the platform (platform/sdl/sdl_font.h) and handed to whatever draws.
#include <string_view>

#include "platform/colour.h"

namespace pm {

class Surface;

class Font {
 public:
  virtual ~Font() = default;
  // Width in pixels of the drawn text.
  virtual int TextWidth(std::string_view text) const = 0;
  // Draws the glyph pixels of text in colour c, top-left of the text cell at (x, y), clipped.
  // Text that is not valid UTF-8 is read as Shift-JIS (CP932).
  virtual void Draw(Surface& dst, int x, int y, std::string_view text, Colour c) const = 0;
};

}  // namespace pm
