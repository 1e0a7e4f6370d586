#pragma once
// The line test and the per-frame line check with its combos and points.
#include <array>
#include <cstdint>

#include "rules/board.h"

namespace pm {

struct Scoring {
  int32_t Score = 0;
  int32_t PendingScore = 0;
  int32_t Combo = 0;
  int16_t ComboX = 0;
  int16_t ComboY = 0;
};

// Whether column i (isColumn) or row i qualifies for clearing.
bool LineQualifies(const Board& board, bool isColumn, int i);
// 1 when any column or row qualifies, else 0. Changes nothing.
int16_t CheckMap(const Board& board);

int16_t SCTIME1(int32_t combo);
int16_t SCTIME2(int32_t combo);

// One cleared line, as announced by the log and the popups.
struct LineClear {
  int32_t Combo = 0;   // after the increment
  int32_t Points = 0;  // Combo * 50 + 50
  int16_t ComboX = 0;
  int16_t ComboY = 0;
};

// At most 16 lines can clear in one pass.
struct ClearList {
  std::array<LineClear, 16> items{};
  int count = 0;
};

// The line check: clears every qualifying line in the order column 0, row 0, column 1, ...,
// raising Combo, setting the vanishing times, lengthening the others and adding the points.
// Each clear is appended to clears, in order, for the caller to sound and announce.
void CheckData(Board& board, Scoring& scoring, int16_t cursorX, int16_t cursorY, ClearList& clears);

}  // namespace pm
