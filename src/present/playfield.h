#pragma once
// What a frame draws of the playfield itself: board frame, cells, cursor, time bar and the
// score line. c is CellSize; the surface keeps its colours between the calls, which set them
// in the order a frame draws.
#include <array>
#include <cstdint>
#include <string>

#include "platform/colour.h"
#include "platform/surface.h"
#include "rules/board.h"

namespace pm {

// Fore white, fill frame colour, box (0, 2c, 10c, 12c).
void DrawBoardFrame(Surface& s, int16_t c, Colour frame);
// Block sprites for codes 1..7, pulsing vanishing boxes for codes of 10 and more.
void DrawCells(Surface& s, const Board& board, const std::array<Surface, 8>& sprites, int16_t c);
// The vanishing box of a cell, corners converted; width 0 for codes ending in 0.
Rect VanishingBox(int16_t c, int x, int y, int16_t code);
// The cursor lines, and the flanking lines in the frame colour while rotate mode is shown.
void DrawCursor(Surface& s, int16_t c, int16_t column, int16_t row, bool rotateMode, Colour frame);
// The time bar frame and the bar that shrinks from the top.
void DrawTimeBar(Surface& s, int16_t c, int32_t timeLeft, Colour frame);
int32_t TimeBarTop(int16_t c, int32_t timeLeft);
// "Score:00000250  Time:0999"
std::string ScoreLineText(int32_t score, int32_t timeLeft);
void DrawScoreLine(Surface& s, int32_t score, int32_t timeLeft);

}  // namespace pm
