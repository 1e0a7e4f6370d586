#pragma once
// The countdown of the vanishing cells in one frame.
#include "rules/block_supply.h"
#include "rules/board.h"

namespace pm {

// The countdown of one frame: every cell with code 10 or more counts down by one and, when it
// drops below 10, takes a new colour from source. Returns the vanishing-seen flag.
bool CellPass(Board& board, BlockSource& source);

}  // namespace pm
