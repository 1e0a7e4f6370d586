#pragma once
// Rotating the cursor's row or column by one place.
#include <cstdint>

#include "rules/board.h"

namespace pm {

// Rotations of the cursor's row (cy) or column (cx) by one place among its block cells;
// vanishing cells keep their place. Each ends with the one-point penalty on score (never
// below 0), whether or not the line changed.
void RotateRowLeft(Board& board, int16_t cy, int32_t& score);
void RotateRowRight(Board& board, int16_t cy, int32_t& score);
void RotateColumnUp(Board& board, int16_t cx, int32_t& score);
void RotateColumnDown(Board& board, int16_t cx, int32_t& score);

}  // namespace pm
