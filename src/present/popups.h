#pragma once
// The floating combo texts whose letters stand apart and then draw together.
#include <array>
#include <cstdint>
#include <string>

#include "rules/line_check.h"

namespace pm {

class Surface;

struct PopupText {
  int16_t X = 0;
  int16_t Y = 0;
  std::string Text;
  int16_t Age = 0;
  bool Active = false;
};

using Popups = std::array<PopupText, 6>;

// The popup text of a clear: "3Combo 200Point".
std::string PopupTextFor(const LineClear& clear);

void ClearPopups(Popups& popups);
// Starts a popup for the clear in the first free entry, anchored at the clear's board cell;
// none when all six are active.
void AddPopup(Popups& popups, const LineClear& clear, int16_t cellSize);

// The x position of letter j of an L-letter popup at age.
int32_t PopupLetterX(int16_t centreX, int16_t age, int letters, int j);

// Draws every active popup, letter by letter, and ages it (drawing is skipped when surface is
// null, the ageing still happens).
void DrawScore(Surface* surface, Popups& popups);

}  // namespace pm
