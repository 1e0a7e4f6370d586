#pragma once
// A software 32-bit surface with the drawing operations the game uses.
// Everything is clipped to the surface; nothing ever writes outside it. The surface keeps the
// region drawn into since it was last presented, so that presenting goes over only that.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/rect.h"
#include "platform/touched_region.h"

namespace pm {

class Font;

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height);
  // A surface made, copied or assigned counts as drawn into all over: whatever showed a
  // surface at the same place before has nothing in common with it.
  Surface(const Surface& other);
  Surface(Surface&& other) noexcept;
  Surface& operator=(const Surface& other);
  Surface& operator=(Surface&& other) noexcept;
  ~Surface() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Pixel at (x, y); 0 outside the surface.
  Colour Pixel(int x, int y) const;
  const std::vector<Colour>& Pixels() const { return pixels_; }

  void SetForeColor(Colour c) { fore_ = c; }
  void SetFillColor(Colour c) { fill_ = c; }
  Colour ForeColor() const { return fore_; }
  Colour FillColor() const { return fill_; }
  void SetFont(const Font* font) { font_ = font; }
  const Font* GetFont() const { return font_; }

  void BltColorFill(const Rect& r, Colour c);
  // Copies src's rectangle to (x, y), skipping source pixels equal to the colour key 0.
  void BltFast(int x, int y, const Surface& src, const Rect& srcRect);
  // Plain copy of src's rectangle into dest; the two are the same size here.
  void Blt(const Rect& dest, const Surface& src, const Rect& srcRect);
  // Outline in the fore colour on the outermost pixels (x1..x2-1, y1..y2-1), inside in the
  // fill colour. A box of width or height 0 draws nothing.
  void DrawBox(int x1, int y1, int x2, int y2);
  // One-pixel Bresenham line in the fore colour from (x1, y1) up to but not including (x2, y2).
  void DrawLine(int x1, int y1, int x2, int y2);
  // Glyph pixels only, in the fore colour, top-left of the text cell at (x, y).
  // Draws nothing while no font is set.
  void DrawText(int x, int y, std::string_view text);

  void PutPixel(int x, int y, Colour c) {
    if (Put(x, y, c)) Touch(Rect{x, y, x + 1, y + 1});
  }

  // Every pixel drawn since the last ForgetTouched (or since the surface was made), and
  // perhaps some around them; the rectangles lie inside the surface and never overlap.
  const TouchedRegion& Touched() const { return touched_; }
  // Called once what the surface holds has been presented.
  void ForgetTouched() { touched_.Clear(); }

 private:
  // Gathers the pixels one drawing operation writes into one rectangle for the touched region.
  class Gather;

  // Writes the pixel when it is on the surface, without adding it to the touched region;
  // whether it was on the surface.
  bool Put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    pixels_[static_cast<size_t>(y) * width_ + x] = c;
    return true;
  }
  // Adds a rectangle that is inside the surface and not empty.
  void Touch(const Rect& r) {
    if (gathering_) {
      gathered_.Left = gathered_.Left < r.Left ? gathered_.Left : r.Left;
      gathered_.Top = gathered_.Top < r.Top ? gathered_.Top : r.Top;
      gathered_.Right = gathered_.Right > r.Right ? gathered_.Right : r.Right;
      gathered_.Bottom = gathered_.Bottom > r.Bottom ? gathered_.Bottom : r.Bottom;
    } else {
      touched_.Add(r);
    }
  }
  void TouchAll();

  int width_ = 0;
  int height_ = 0;
  std::vector<Colour> pixels_;
  Colour fore_ = kBlack;
  Colour fill_ = kBlack;
  const Font* font_ = nullptr;
  TouchedRegion touched_;
  bool gathering_ = false;
  Rect gathered_;
};

}  // namespace pm
