#include "rules/rotations.h"

#include <array>
#include <utility>


namespace pm {

namespace {

using Line = std::array<int16_t*, kBoardSize>;

bool OnBoard(int i) { return i >= 0 && i < kBoardSize; }

// The cells in the order in which the carried value is taken; the exchanges walk back.
// Each block cell thus receives the code of the next block cell in take order, and the last
// one the carried first.
void RotateBlocks(const Line& line) {
  int16_t carried = 0;
  bool found = false;
  for (int16_t* cell : line) {
    if (IsBlockCell(*cell)) {
      carried = *cell;
      found = true;
      break;
    }
  }
  if (!found) return;
  for (int i = kBoardSize - 1; i >= 0; --i) {
    int16_t& cell = *line[static_cast<size_t>(i)];
    if (IsBlockCell(cell)) std::swap(carried, cell);
  }
}

Line Row(Board& board, int y, bool fromLeft) {
  Line line{};
  for (int i = 0; i < kBoardSize; ++i) {
    line[static_cast<size_t>(i)] = &board.Map(fromLeft ? i : kBoardSize - 1 - i, y);
  }
  return line;
}

Line Column(Board& board, int x, bool fromTop) {
  Line line{};
  for (int i = 0; i < kBoardSize; ++i) {
    line[static_cast<size_t>(i)] = &board.Map(x, fromTop ? i : kBoardSize - 1 - i);
  }
  return line;
}

void Penalty(int32_t& score) { score = score > 0 ? score - 1 : 0; }

}  // namespace

void RotateRowLeft(Board& board, int16_t cy, int32_t& score) {
  if (OnBoard(cy)) RotateBlocks(Row(board, cy, true));
  Penalty(score);
}

void RotateRowRight(Board& board, int16_t cy, int32_t& score) {
  if (OnBoard(cy)) RotateBlocks(Row(board, cy, false));
  Penalty(score);
}

void RotateColumnUp(Board& board, int16_t cx, int32_t& score) {
  if (OnBoard(cx)) RotateBlocks(Column(board, cx, true));
  Penalty(score);
}

void RotateColumnDown(Board& board, int16_t cx, int32_t& score) {
  if (OnBoard(cx)) RotateBlocks(Column(board, cx, false));
  Penalty(score);
}

}  // namespace pm
