/*
 * Keeps a fixed set of popup entries that are reused: a clear takes the first inactive one, and
 * DrawScore draws it, ages it by one per call and frees it after its last age. A popup's lifetime
 * is therefore counted in DrawScore calls, not in time.
 */
#include "present/popups.h"

#include "common/round_even.h"
#include "platform/surface.h"

namespace pm {

namespace {
constexpr int16_t kLastAge = 40;  // drawn at ages 0..40, 41 frames in all
}

std::string PopupTextFor(const LineClear& clear) {
  return std::to_string(clear.Combo) + "Combo " + std::to_string(clear.Points) + "Point";
}

void ClearPopups(Popups& popups) {
  for (PopupText& p : popups) p.Active = false;
}

void AddPopup(Popups& popups, const LineClear& clear, int16_t cellSize) {
  for (PopupText& p : popups) {
    if (p.Active) continue;
    // 16-bit like the rest of the sizes: centred on the anchor cell's left edge, 20 px above it.
    p.X = static_cast<int16_t>((clear.ComboX + 1) * cellSize);
    p.Y = static_cast<int16_t>((clear.ComboY + 3) * cellSize - 20);
    p.Text = PopupTextFor(clear);
    p.Age = 0;
    p.Active = true;
    return;
  }
}

// The spacing d stays 10 up to age 20, then falls by half a pixel per age to 0 at 40, where all
// letters meet at centreX. For 15 letters at centre 100, the first starts at 25.
int32_t PopupLetterX(int16_t centreX, int16_t age, int letters, int j) {
  const double d = age <= 20 ? 10.0 : 20.0 - age / 2.0;
  return RoundToInt32(centreX - d * letters / 2.0 + d * j);
}

void DrawScore(Surface* surface, Popups& popups) {
  for (PopupText& p : popups) {
    if (!p.Active) continue;
    if (surface != nullptr) {
      const int letters = static_cast<int>(p.Text.size());
      for (int j = 0; j < letters; ++j) {
        surface->DrawText(PopupLetterX(p.X, p.Age, letters, j), p.Y,
                          std::string_view(p.Text).substr(static_cast<size_t>(j), 1));
      }
    }
    p.Age = static_cast<int16_t>(p.Age + 1);
    if (p.Age > kLastAge) p.Active = false;
  }
}

}  // namespace pm
