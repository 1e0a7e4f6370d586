// The per-frame check: clears in order column 0, row 0, column 1, ..., each seeing the board
// as the clears before it left it; combos, vanishing times and points.
#include <gtest/gtest.h>

#include "rules/line_check.h"
#include "unit/rules/board_fixture.h"

namespace pm {
namespace {

// A row clear reports the cursor's x with its own row, a column clear its own column with the
// cursor's y. Neither 4 nor 6 is a line cleared below, so a swapped pair would show.
constexpr int16_t kCursorX = 4;
constexpr int16_t kCursorY = 6;

// A failed ASSERT_LT returns from this helper alone, not from the calling test, so callers assert
// the count themselves first.
void ExpectClear(const ClearList& clears, int i, LineClear want) {
  ASSERT_LT(i, clears.count);
  const LineClear& got = clears.items[static_cast<size_t>(i)];
  EXPECT_EQ(got.Combo, want.Combo) << "clear " << i;
  EXPECT_EQ(got.Points, want.Points) << "clear " << i;
  EXPECT_EQ(got.ComboX, want.ComboX) << "clear " << i;
  EXPECT_EQ(got.ComboY, want.ComboY) << "clear " << i;
}

TEST(CheckData, RowCrossingAClearedColumnIsJudgedOnItsOtherCells) {
  Board board = MixedBoard();
  for (int y = 0; y < kBoardSize; ++y) board.Map(0, y) = 5;
  for (int x = 1; x < kBoardSize; ++x) board.Map(x, 0) = 2;  // spoilt only by the 5 at (0, 0)
  Scoring scoring;
  ClearList clears;
  CheckData(board, scoring, kCursorX, kCursorY, clears);

  // Column 0 clears first and its cells become 160. The 0 at the crossing is then vanishing and
  // ignored, so the seven 2s clear row 0: all of it is set to 160, the crossing included, and the
  // rest of column 0 gains 80, giving 240.
  for (int x = 0; x < kBoardSize; ++x) EXPECT_EQ(board.Map(x, 0), 160) << "row 0, x " << x;
  for (int y = 1; y < kBoardSize; ++y) EXPECT_EQ(board.Map(0, y), 240) << "column 0, y " << y;
  EXPECT_EQ(board.Map(1, 1), MixedBoard().Map(1, 1));
  EXPECT_EQ(scoring.Combo, 2);
  // A clear is worth 50 * (Combo + 1): 100 for the first and 150 for the second.
  EXPECT_EQ(scoring.PendingScore, 250);
  ASSERT_EQ(clears.count, 2);
  ExpectClear(clears, 0, {1, 100, 0, kCursorY});
  ExpectClear(clears, 1, {2, 150, kCursorX, 0});
  EXPECT_EQ(scoring.ComboX, kCursorX);
  EXPECT_EQ(scoring.ComboY, 0);
}

TEST(CheckData, RowZeroIsExaminedBeforeColumnOne) {
  Board board = MixedBoard();
  // The lines cross at (1, 0). Examining column 1 first would swap both the list order and which
  // line ends at 240.
  for (int i = 0; i < kBoardSize; ++i) {
    board.Map(i, 0) = 4;
    board.Map(1, i) = 4;
  }
  Scoring scoring;
  scoring.Score = 7;
  ClearList clears;
  CheckData(board, scoring, kCursorX, kCursorY, clears);

  for (int x = 0; x < kBoardSize; ++x) EXPECT_EQ(board.Map(x, 0), x == 1 ? 160 : 240) << "x " << x;
  for (int y = 0; y < kBoardSize; ++y) EXPECT_EQ(board.Map(1, y), 160) << "y " << y;
  ASSERT_EQ(clears.count, 2);
  ExpectClear(clears, 0, {1, 100, kCursorX, 0});
  ExpectClear(clears, 1, {2, 150, 1, kCursorY});
  EXPECT_EQ(scoring.Score, 7) << "points wait in PendingScore";
}

TEST(CheckData, LineMadeUniformByALaterClearWaitsForTheNextCheck) {
  Board board = MixedBoard();
  for (int y = 0; y < kBoardSize; ++y) board.Map(0, y) = 5;
  for (int x = 0; x < kBoardSize; ++x) board.Map(x, 3) = 2;  // (0, 3) spoils column 0
  Scoring scoring;
  ClearList clears;
  CheckData(board, scoring, kCursorX, kCursorY, clears);
  EXPECT_EQ(scoring.Combo, 1);
  ASSERT_EQ(clears.count, 1);
  ExpectClear(clears, 0, {1, 100, kCursorX, 3});
  EXPECT_EQ(board.Map(0, 0), 5);

  // The same Scoring goes into the second check, so the chain runs on: column 0 is clear 2 and
  // worth 150.
  ClearList next;
  CheckData(board, scoring, kCursorX, kCursorY, next);
  ASSERT_EQ(next.count, 1);
  ExpectClear(next, 0, {2, 150, 0, kCursorY});
  EXPECT_EQ(board.Map(0, 0), 160);
  EXPECT_EQ(board.Map(0, 3), 160) << "the crossing restarts with the column";
  EXPECT_EQ(board.Map(5, 3), 240) << "row 3 gains the second clear's lengthening";
}

// The clear under test is number comboBefore + 1, and that new number picks the times: 10 before
// means clear 11, with 40 and 60.
struct ChainCase {
  int32_t comboBefore;
  // Sum of both times: 80 + 80 = 160, or 40 + 60 = 100.
  int16_t fresh;     // the cleared line after its own lengthening
  // Only the second time is added: 50 + 80 = 130, or 50 + 60 = 110.
  int16_t other;     // a vanishing cell at 50 elsewhere
  int32_t points;
};

TEST(CheckData, ChainLengthSetsTheTimes) {
  // The tenth clear still uses 80 and 80; from the eleventh on 40 and 60.
  for (const ChainCase& c : {ChainCase{0, 160, 130, 100}, ChainCase{9, 160, 130, 550},
                             ChainCase{10, 100, 110, 600}, ChainCase{30, 100, 110, 1600}}) {
    Board board = MixedBoard();
    PutLine(board, false, 2, {30, 3, 40, 50, 60, 3, 70, 90});  // two blocks, six vanishing
    board.Map(6, 6) = 50;
    board.Map(7, 7) = 9;  // transient 9 is lengthened, 8 is not
    board.Map(7, 6) = 8;
    Scoring scoring;
    scoring.Combo = c.comboBefore;
    ClearList clears;
    CheckData(board, scoring, kCursorX, kCursorY, clears);

    for (int x = 0; x < kBoardSize; ++x) EXPECT_EQ(board.Map(x, 2), c.fresh) << "combo " << c.comboBefore;
    EXPECT_EQ(board.Map(6, 6), c.other) << "combo " << c.comboBefore;
    // Same lengthening as at (6, 6): 9 + 80 = 89 up to the tenth clear, 9 + 60 = 69 after it.
    EXPECT_EQ(board.Map(7, 7), 9 + (c.other - 50));
    EXPECT_EQ(board.Map(7, 6), 8);
    EXPECT_EQ(scoring.Combo, c.comboBefore + 1);
    EXPECT_EQ(scoring.PendingScore, c.points);
  }
}

TEST(CheckData, LengtheningStopsAtTheLargestCode) {
  Board board = MixedBoard();
  for (int x = 0; x < kBoardSize; ++x) board.Map(x, 0) = 1;
  // Outside the cleared row, so it is lengthened by 80. 32780 does not fit in 16 bits, and the
  // cell must stop at 32767 rather than wrap to a negative code.
  board.Map(3, 5) = 32700;
  Scoring scoring;
  ClearList clears;
  CheckData(board, scoring, 0, 0, clears);
  EXPECT_EQ(board.Map(3, 5), 32767);
}

TEST(SCTIME, Table) {
  EXPECT_EQ(SCTIME1(1), 80);
  EXPECT_EQ(SCTIME1(10), 80);
  EXPECT_EQ(SCTIME1(11), 40);
  EXPECT_EQ(SCTIME2(10), 80);
  EXPECT_EQ(SCTIME2(11), 60);
}

}  // namespace
}  // namespace pm
