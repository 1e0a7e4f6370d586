#pragma once
// Finding a line of a message panel in a picture: the text drawn with the given font in white
// on the panels' fill, anywhere.
#include <string>

#include "platform/font.h"
#include "platform/surface.h"
#include "screens/sel_panel.h"

namespace pm::testing {

inline bool ShowsPanelText(const Surface& picture, const Font& font, const std::string& text) {
  const int w = font.TextWidth(text), h = 13;  // the window font's cell
  Surface stamp(w, h);
  stamp.BltColorFill(Rect{0, 0, w, h}, kPanelFill);
  stamp.SetFont(&font);
  stamp.SetForeColor(kWhite);
  stamp.DrawText(0, 0, text);
  for (int y = 0; y + h <= picture.Height(); ++y) {
    for (int x = 0; x + w <= picture.Width(); ++x) {
      bool same = true;
      for (int v = 0; v < h && same; ++v)
        for (int u = 0; u < w && same; ++u) same = picture.Pixel(x + u, y + v) == stamp.Pixel(u, v);
      if (same) return true;
    }
  }
  return false;
}

}  // namespace pm::testing
