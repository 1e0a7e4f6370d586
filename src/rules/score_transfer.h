#pragma once
// The end of a chain and the flow of pending points into the score.
#include "rules/line_check.h"

namespace pm {

// Sets Combo to 0 when the frame's cell pass saw no vanishing cell.
void ChainReset(Scoring& scoring, bool vanishingSeen);
// Moves a tenth plus one of the pending points into the score.
void TransferScore(Scoring& scoring);

}  // namespace pm
