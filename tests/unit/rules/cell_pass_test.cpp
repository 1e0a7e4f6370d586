// The per-frame countdown: vanishing cells count down and expire into new colours, in column
// order, and playback takes back exactly the colours the live pass chose.
#include <gtest/gtest.h>

#include <vector>

#include "rules/cell_pass.h"
#include "unit/rules/board_fixture.h"

namespace pm {
namespace {

// Runs CellPass over small boards with a scripted colour source that logs what it is asked, and
// then with the live and the recorded source. CellPass counts vanishing cells down and asks the
// source for a colour when a cell gets to 9. The live source adds its colours to the Record and
// the recorded one reads them back in the same order, so both passes must visit the cells alike.
struct Call {
  int x, y;
  int16_t codeSeen;
  bool operator==(const Call&) const = default;
};

class ScriptedBlocks final : public BlockSource {
 public:
  std::vector<int16_t> colours;
  std::vector<Call> calls;
  std::vector<Board> boardsSeen;
  int16_t NextColour(Board& board, int x, int y) override {
    calls.push_back({x, y, board.Map(x, y)});
    boardsSeen.push_back(board);
    // The call is logged first, so size() - 1 is its own position. The colours list needs an entry
    // for each cell that expires.
    return colours[calls.size() - 1];
  }
};

TEST(CellPass, ExpiringCellsAreRefilledInColumnOrderWithinThePass) {
  Board board = MixedBoard();
  board.Map(1, 0) = 10;
  board.Map(0, 5) = 10;
  board.Map(0, 2) = 10;
  board.Map(3, 3) = 11;
  board.Map(4, 4) = 9;  // 8 and 9 are not counted down
  board.Map(5, 5) = 8;
  ScriptedBlocks source;
  source.colours = {7, 6, 5};

  EXPECT_TRUE(CellPass(board, source));
  // The code is down from 10 to 9 when the source is asked, and column 0 is finished before column
  // 1 is begun.
  EXPECT_EQ(source.calls, (std::vector<Call>{{0, 2, 9}, {0, 5, 9}, {1, 0, 9}}));
  EXPECT_EQ(source.boardsSeen[1].Map(0, 2), 7) << "an earlier refill is in place";
  EXPECT_EQ(source.boardsSeen[1].Map(1, 0), 10) << "a cell not yet visited keeps its code";
  EXPECT_EQ(board.Map(0, 2), 7);
  EXPECT_EQ(board.Map(0, 5), 6);
  EXPECT_EQ(board.Map(1, 0), 5);
  EXPECT_EQ(board.Map(3, 3), 10);
  EXPECT_EQ(board.Map(4, 4), 9);
  EXPECT_EQ(board.Map(5, 5), 8);
}

TEST(CellPass, BoardWithoutVanishingCellsIsLeftAlone) {
  Board board = MixedBoard();
  board.Map(2, 2) = 9;
  board.Map(6, 1) = 8;
  const Board before = board;
  ScriptedBlocks source;
  EXPECT_FALSE(CellPass(board, source));
  EXPECT_EQ(board, before);
  EXPECT_TRUE(source.calls.empty());
}

TEST(CellPass, PlaybackTakesBackTheColoursTheLiveGameChose) {
  Board start = MixedBoard();
  for (int x = 0; x < kBoardSize; ++x) start.Map(x, 4) = 10;  // a whole row expires
  start.Map(0, 6) = 10;
  start.Map(5, 1) = 40;

  Board live = start;
  Record record;
  RandomSource random(31);
  ChosenBlocks chosen(random, record);
  EXPECT_TRUE(CellPass(live, chosen));
  // Eight cells from row 4 and one more from column 0; the cell at 40 is counted down but does not
  // expire.
  EXPECT_EQ(record.BlockCount, 9);
  EXPECT_EQ(record.BlockSeq[0], live.Map(0, 4));
  EXPECT_EQ(record.BlockSeq[1], live.Map(0, 6)) << "column 0 holds two refills";
  EXPECT_EQ(record.BlockSeq[2], live.Map(1, 4));

  Board replayed = start;
  // BlockCount is also the reading position, so playback needs it back at 0 and ends at 9 again.
  record.BlockCount = 0;
  RecordedBlocks recorded(record);
  EXPECT_TRUE(CellPass(replayed, recorded));
  EXPECT_EQ(replayed, live);
  EXPECT_EQ(record.BlockCount, 9);
}

}  // namespace
}  // namespace pm
