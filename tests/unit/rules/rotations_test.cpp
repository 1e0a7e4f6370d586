// Rotations move only the block cells of the line; vanishing cells hold their place.
#include <gtest/gtest.h>

#include "rules/rotations.h"
#include "unit/rules/board_fixture.h"

namespace pm {
namespace {

using Rotation = void (*)(Board&, int16_t, int32_t&);

constexpr int kLine = 3;

// One rotation of one line. The block cells form a ring that skips the vanishing ones: in "row
// left" 1 2 3 4 5 6 becomes 2 3 4 5 6 1, with the 1 passing to the last block place and 50 and 9
// staying put.
struct RotationCase {
  const char* name;
  Rotation rotate;
  bool isRow;
  LineCodes before;  // in line order: left to right, or top to bottom
  LineCodes after;
};

// A..F are 1..6; vanishing cells at 2 and 5 (a 9 is vanishing for rotations too).
const RotationCase kCases[] = {
    {"row left", RotateRowLeft, true, {1, 2, 50, 3, 4, 9, 5, 6}, {2, 3, 50, 4, 5, 9, 6, 1}},
    {"row right", RotateRowRight, true, {1, 2, 50, 3, 4, 9, 5, 6}, {6, 1, 50, 2, 3, 9, 4, 5}},
    {"column up", RotateColumnUp, false, {1, 2, 50, 3, 4, 9, 5, 6}, {2, 3, 50, 4, 5, 9, 6, 1}},
    {"column down", RotateColumnDown, false, {1, 2, 50, 3, 4, 9, 5, 6}, {6, 1, 50, 2, 3, 9, 4, 5}},
    {"0 moves as a block, 8 stays", RotateRowLeft, true, {0, 8, 7, 7, 7, 7, 7, 2}, {7, 8, 7, 7, 7, 7, 2, 0}},
    {"one block stays", RotateColumnDown, false, {20, 20, 4, 20, 20, 20, 20, 20}, {20, 20, 4, 20, 20, 20, 20, 20}},
    {"all vanishing", RotateRowRight, true, {10, 11, 12, 13, 14, 15, 16, 17}, {10, 11, 12, 13, 14, 15, 16, 17}},
};

TEST(Rotations, MoveBlockCellsOnePlaceAndLeaveTheRestOfTheBoard) {
  for (const RotationCase& c : kCases) {
    Board board = MixedBoard();
    // PutLine takes a column flag, the opposite of isRow.
    PutLine(board, !c.isRow, kLine, c.before);
    // Only the rotated line is rewritten in this copy, so comparing whole boards also catches a
    // change to any other cell.
    Board expected = board;
    PutLine(expected, !c.isRow, kLine, c.after);
    int32_t score = 10;
    c.rotate(board, kLine, score);
    EXPECT_EQ(board, expected) << c.name;
    EXPECT_EQ(score, 9) << c.name << ": a point whether or not the line changed";
  }
}

TEST(Rotations, PenaltyNeverTakesTheScoreBelowZero) {
  for (Rotation rotate : {RotateRowLeft, RotateRowRight, RotateColumnUp, RotateColumnDown}) {
    Board board = MixedBoard();
    // Starting at 0, the one-point cost has nothing to take and must not give -1.
    int32_t score = 0;
    rotate(board, 0, score);
    EXPECT_EQ(score, 0);
  }
}

TEST(Rotations, LineOffTheBoardChangesNoCell) {
  Board board = MixedBoard();
  const Board before = board;
  // Three calls at one point each bring 3 to 0: a line off the board moves no cell but still costs
  // its point.
  int32_t score = 3;
  RotateRowLeft(board, 8, score);
  RotateColumnUp(board, -1, score);
  RotateRowRight(board, 300, score);
  EXPECT_EQ(board, before);
  EXPECT_EQ(score, 0);
}

}  // namespace
}  // namespace pm
