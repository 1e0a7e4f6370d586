#include "rules/cell_pass.h"

namespace pm {

bool CellPass(Board& board, BlockSource& source) {
  bool vanishingSeen = false;
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      if (board.Map(x, y) < 10) continue;
      vanishingSeen = true;
      // The 9 left by the last step is replaced before anything else looks at the board.
      if (--board.Map(x, y) < 10) {
        const int16_t colour = source.NextColour(board, x, y);
        board.Map(x, y) = colour;
      }
    }
  }
  return vanishingSeen;
}

}  // namespace pm
