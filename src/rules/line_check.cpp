#include "rules/line_check.h"

#include <cstddef>
#include <cstdint>

namespace pm {

namespace {

int16_t Cell(const Board& board, bool isColumn, int i, int k) {
  return isColumn ? board.Map(i, k) : board.Map(k, i);
}

void SetLine(Board& board, bool isColumn, int i, int16_t code) {
  for (int k = 0; k < kBoardSize; ++k) (isColumn ? board.Map(i, k) : board.Map(k, i)) = code;
}

// ComboD's lengthening. Codes are int16: a damaged replay chaining without end must not
// wrap a code negative, so the sum stops at the largest code.
void Lengthen(Board& board, int16_t add) {
  for (int y = 0; y < kBoardSize; ++y) {
    for (int x = 0; x < kBoardSize; ++x) {
      int16_t& code = board.Map(x, y);
      if (code <= 8) continue;
      const int32_t sum = int32_t{code} + add;
      code = static_cast<int16_t>(sum > INT16_MAX ? INT16_MAX : sum);
    }
  }
}

void ClearLine(Board& board, Scoring& scoring, bool isColumn, int i, int16_t comboX, int16_t comboY,
               ClearList& clears) {
  ++scoring.Combo;
  SetLine(board, isColumn, i, SCTIME1(scoring.Combo));
  const int32_t points = scoring.Combo * 50 + 50;
  scoring.PendingScore += points;
  scoring.ComboX = comboX;
  scoring.ComboY = comboY;
  Lengthen(board, SCTIME2(scoring.Combo));
  if (clears.count >= 0 && clears.count < static_cast<int>(clears.items.size())) {
    clears.items[static_cast<size_t>(clears.count++)] = LineClear{scoring.Combo, points, comboX, comboY};
  }
}

}  // namespace

bool LineQualifies(const Board& board, bool isColumn, int i) {
  if (i < 0 || i >= kBoardSize) return false;
  // The colour comes from the first real block; 0 counts towards the size but neither gives
  // nor spoils the colour, and codes of 8 and more are ignored.
  int16_t colour = 0;
  for (int k = 0; k < kBoardSize && colour == 0; ++k) {
    const int16_t v = Cell(board, isColumn, i, k);
    if (v != 0 && v <= 7) colour = v;
  }
  if (colour == 0) return false;
  int n = 0;
  for (int k = 0; k < kBoardSize; ++k) {
    const int16_t v = Cell(board, isColumn, i, k);
    if (v > 0 && v < 8 && v != colour) {
      colour = 0;
    } else if (v < 8) {
      ++n;
    }
  }
  return colour > 0 && n >= 2;
}

int16_t CheckMap(const Board& board) {
  for (int i = 0; i < kBoardSize; ++i) {
    if (LineQualifies(board, true, i) || LineQualifies(board, false, i)) return 1;
  }
  return 0;
}

int16_t SCTIME1(int32_t combo) { return combo <= 10 ? 80 : 40; }
int16_t SCTIME2(int32_t combo) { return combo <= 10 ? 80 : 60; }

void CheckData(Board& board, Scoring& scoring, int16_t cursorX, int16_t cursorY, ClearList& clears) {
  // Each test sees the board as the clears before it in this pass left it.
  for (int i = 0; i < kBoardSize; ++i) {
    const auto line = static_cast<int16_t>(i);
    if (LineQualifies(board, true, i)) ClearLine(board, scoring, true, i, line, cursorY, clears);
    if (LineQualifies(board, false, i)) ClearLine(board, scoring, false, i, cursorX, line, clears);
  }
}

}  // namespace pm
