// Pending points flow into the score a tenth plus one at a time; a frame with nothing
// vanishing ends the chain.
#include <gtest/gtest.h>

#include "rules/score_transfer.h"

namespace pm {
namespace {

TEST(TransferScore, OneFrame) {
  struct Case {
    int32_t pending, gained, left;
  };
  for (const Case& c : {Case{100, 11, 89}, Case{11, 2, 9}, Case{10, 1, 9}, Case{5, 1, 4}, Case{1, 1, 0},
                        Case{0, 0, 0}, Case{19, 2, 17}}) {
    Scoring scoring;
    scoring.Score = 1000;
    scoring.PendingScore = c.pending;
    TransferScore(scoring);
    EXPECT_EQ(scoring.Score, 1000 + c.gained) << "pending " << c.pending;
    EXPECT_EQ(scoring.PendingScore, c.left) << "pending " << c.pending;
  }
}

TEST(ChainReset, OnlyAFrameWithoutVanishingCellsEndsTheChain) {
  Scoring scoring;
  scoring.Combo = 4;
  ChainReset(scoring, true);
  EXPECT_EQ(scoring.Combo, 4);
  ChainReset(scoring, false);
  EXPECT_EQ(scoring.Combo, 0);
}

}  // namespace
}  // namespace pm
