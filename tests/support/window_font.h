#pragma once
// The real window font, opened once, and a way to draw the expected picture with it directly.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/font.h"
#include "platform/surface.h"

namespace pm::testing {

class WindowFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!font_) font_ = OpenWindowFont();
  }
  static const Font& font() { return *font_; }

  // A black surface with the window font and white text, as the frame leaves the back buffer.
  static Surface Canvas(int width, int height) {
    Surface s(width, height);
    s.SetFont(font_.get());
    s.SetForeColor(kWhite);
    return s;
  }
  static void Expect(Surface& expected, int x, int y, std::string_view text) {
    font_->Draw(expected, x, y, text, kWhite);
  }
  // Guards the pixel comparisons against a font that draws nothing at all.
  static bool Blank(const Surface& s) {
    for (Colour p : s.Pixels())
      if (p != 0) return false;
    return true;
  }

 private:
  static inline std::unique_ptr<Font> font_;
};

}  // namespace pm::testing
