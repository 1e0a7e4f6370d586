#pragma once
// Boards for the rules tests.
#include <array>
#include <cstddef>
#include <cstdint>

#include "rules/board.h"

namespace pm {

// One row (left to right) or column (top to bottom).
using LineCodes = std::array<int16_t, kBoardSize>;

inline void PutLine(Board& board, bool isColumn, int i, const LineCodes& codes) {
  for (int k = 0; k < kBoardSize; ++k) {
    (isColumn ? board.Map(i, k) : board.Map(k, i)) = codes[static_cast<size_t>(k)];
  }
}

// Every row and column holds at least two colours, even with one or two cells replaced:
// nothing qualifies.
inline Board MixedBoard() {
  Board board;
  for (int y = 0; y < kBoardSize; ++y) {
    for (int x = 0; x < kBoardSize; ++x) board.Map(x, y) = static_cast<int16_t>((x + 2 * y) % 7 + 1);
  }
  return board;
}

}  // namespace pm
