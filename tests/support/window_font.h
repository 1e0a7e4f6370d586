#pragma once
// The real window font, opened once for the whole test program, and a fixture that draws the
// expected picture with it directly.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/sdl/sdl_font.h"
#include "platform/surface.h"

namespace pm::testing {

inline const Font& WindowFont() {
  static const std::unique_ptr<Font> font = OpenWindowFont();
  return *font;
}

class WindowFontTest : public ::testing::Test {
 protected:
  static const Font& font() { return WindowFont(); }

  // A black surface with the window font and white text, as the frame leaves the back buffer.
  static Surface Canvas(int width, int height) {
    Surface s(width, height);
    s.SetFont(&font());
    s.SetForeColor(kWhite);
    return s;
  }
  static void Expect(Surface& expected, int x, int y, std::string_view text) {
    font().Draw(expected, x, y, text, kWhite);
  }
  // Guards the pixel comparisons against a font that draws nothing at all.
  static bool Blank(const Surface& s) {
    for (Colour p : s.Pixels())
      if (p != 0) return false;
    return true;
  }
};

}  // namespace pm::testing
