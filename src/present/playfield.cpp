/*
 * Lays the picture out on a grid 12 cells of c pixels wide and high: the board frame spans columns
 * 0 to 9 from row 2 down, and the time bar fills column 11. Centres are worked out in doubles and
 * rounded last, as half a cell may be fractional. Colours stay set on the surface, so the order of
 * calls matters.
 */
#include "present/playfield.h"

#include <string>

#include "common/round_even.h"
#include "present/screen.h"

namespace pm {

namespace {
constexpr Colour kTimeBarColour = 0xC08080;
}

void DrawBoardFrame(Surface& s, int16_t c, Colour frame) {
  s.SetForeColor(kWhite);
  s.SetFillColor(frame);
  s.DrawBox(0, 2 * c, 10 * c, 12 * c);
}

// The code's last digit sets the size. With c = 30 and code 15 at x = 0, half is 7.5 around 45, so
// the box runs from 38 to 52.
Rect VanishingBox(int16_t c, int x, int y, int16_t code) {
  const double mx = c * (x + 1) + c / 2.0;
  const double my = c * (y + 3) + c / 2.0;
  const double half = c / 20.0 * (code % 10);
  return InRect(mx - half, my - half, mx + half, my + half);
}

void DrawCells(Surface& s, const Board& board, const std::array<Surface, 8>& sprites, int16_t c) {
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      const int16_t code = board.Map(x, y);
      // Codes 8 and 9 (or anything negative) can only come from damaged data: draw nothing.
      if (code >= 1 && code <= 7) {
        s.BltFast(c * (x + 1), c * (y + 3), sprites[static_cast<size_t>(code)], Rect{0, 0, c, c});
      } else if (code >= 10) {
        const Rect r = VanishingBox(c, x, y, code);
        s.DrawBox(r.Left, r.Top, r.Right, r.Bottom);
      }
    }
  }
}

void DrawCursor(Surface& s, int16_t c, int16_t column, int16_t row, bool rotateMode, Colour frame) {
  const double cx = c * (column + 1) + c / 2.0;
  const double cy = c * (row + 3) + c / 2.0;
  const int32_t x = RoundToInt32(cx);
  const int32_t y = RoundToInt32(cy);
  s.SetForeColor(kWhite);
  s.DrawLine(x, 2 * c, x, 12 * c);
  s.DrawLine(0, y, 10 * c, y);
  // Set before the return, so the fore colour left behind is the same in both modes.
  s.SetForeColor(frame);
  if (!rotateMode) return;
  s.DrawLine(RoundToInt32(cx + 2), 2 * c, RoundToInt32(cx + 2), 12 * c);
  s.DrawLine(0, RoundToInt32(cy + 2), 10 * c, RoundToInt32(cy + 2));
  s.DrawLine(RoundToInt32(cx - 2), 2 * c, RoundToInt32(cx - 2), 12 * c);
  s.DrawLine(0, RoundToInt32(cy - 2), 10 * c, RoundToInt32(cy - 2));
}

// 3600 fills the bar and 0 empties it: with c = 30 the top moves from 2 down to 358, the bar's
// bottom.
int32_t TimeBarTop(int16_t c, int32_t timeLeft) {
  // Widened so a damaged TimeLeft can't overflow the product.
  const int64_t product = static_cast<int64_t>(timeLeft) * (12 * c - 4);
  return RoundToInt32((12.0 * c - 2) - static_cast<double>(product) / 3600.0);
}

void DrawTimeBar(Surface& s, int16_t c, int32_t timeLeft, Colour frame) {
  s.SetForeColor(kWhite);
  s.SetFillColor(frame);
  s.DrawBox(11 * c, 0, 12 * c, 12 * c);
  s.SetFillColor(kTimeBarColour);
  s.DrawBox(11 * c + 2, TimeBarTop(c, timeLeft), 12 * c - 2, 12 * c - 2);
  s.SetFillColor(frame);
}

// Padding guarantees enough characters for substr; longer numbers keep only their last 8 or 4.
std::string ScoreLineText(int32_t score, int32_t timeLeft) {
  const std::string digits = "0000000" + std::to_string(score);
  const std::string time = "000" + std::to_string(timeLeft);
  return "Score:" + digits.substr(digits.size() - 8) + "  Time:" + time.substr(time.size() - 4);
}

void DrawScoreLine(Surface& s, int32_t score, int32_t timeLeft) {
  s.DrawText(0, 0, ScoreLineText(score, timeLeft));
}

}  // namespace pm
