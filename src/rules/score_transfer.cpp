/*
 * Ends a combo once no cell is vanishing, and drains pending points into the score without
 * changing their sum.
 */
#include "rules/score_transfer.h"

namespace pm {

void ChainReset(Scoring& scoring, bool vanishingSeen) {
  if (!vanishingSeen) scoring.Combo = 0;
}

// From 100 pending points 10 move, then 1, leaving 89.
void TransferScore(Scoring& scoring) {
  if (scoring.PendingScore > 10) {
    const int32_t tenth = scoring.PendingScore / 10;
    scoring.Score += tenth;
    scoring.PendingScore -= tenth;
  }
  if (scoring.PendingScore > 0) {
    --scoring.PendingScore;
    ++scoring.Score;
  }
}

}  // namespace pm
