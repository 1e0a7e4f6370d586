// The line test: all block cells of one colour, at least two of them; vanishing cells ignored.
#include "rules/line_check.h"

#include <gtest/gtest.h>

#include "unit/rules/board_fixture.h"

namespace pm {
namespace {

// One line of eight codes, tried both as a row and as a column with the same expected answer.
struct LineCase {
  const char* name;
  LineCodes codes;
  bool qualifies;
};

// The size and the colour are judged apart: {0, 3, 20, ...} has two block cells, the 0 and the 3,
// and the 3 alone gives the colour. All zeros reach the size but have no colour.
const LineCase kLines[] = {
    {"two blocks, six vanishing", {30, 3, 40, 50, 60, 3, 70, 90}, true},
    {"eight blocks of one colour", {6, 6, 6, 6, 6, 6, 6, 6}, true},
    {"one block, seven vanishing", {30, 40, 3, 50, 60, 70, 80, 90}, false},
    {"eight vanishing", {10, 11, 12, 13, 14, 15, 16, 17}, false},
    {"last block differs", {3, 3, 3, 3, 3, 3, 3, 4}, false},
    {"first block differs", {4, 3, 3, 3, 3, 3, 3, 3}, false},
    {"0 counts towards the size", {0, 3, 20, 20, 20, 20, 20, 20}, true},
    {"0 neither gives nor spoils the colour", {0, 0, 0, 5, 0, 5, 0, 0}, true},
    {"0 alone gives no colour", {0, 0, 0, 0, 0, 0, 0, 0}, false},
    {"0 and vanishing only", {0, 20, 20, 20, 20, 20, 20, 20}, false},
    {"0 does not rescue a spoilt line", {0, 2, 0, 7, 0, 0, 0, 0}, false},
    {"8 and 9 are ignored", {8, 9, 5, 8, 9, 5, 8, 9}, true},
    {"8 and 9 do not make up the size", {8, 9, 8, 5, 9, 8, 9, 8}, false},
};

TEST(LineQualifies, TableForRowsAndColumns) {
  constexpr int kLine = 5;
  for (const LineCase& c : kLines) {
    for (bool isColumn : {false, true}) {
      Board board = MixedBoard();  // the crossing lines stay spoilt
      PutLine(board, isColumn, kLine, c.codes);
      EXPECT_EQ(LineQualifies(board, isColumn, kLine), c.qualifies) << c.name << (isColumn ? " (column)" : " (row)");
      // CheckMap counts over the whole board, so 1 also shows that the line put in made no
      // crossing line qualify.
      EXPECT_EQ(CheckMap(board), c.qualifies ? 1 : 0) << c.name;
    }
  }
}

TEST(LineQualifies, IndexOffTheBoardNeverQualifies) {
  const Board board;
  // -1 and 8 are the nearest indexes on either side of the valid 0 to 7.
  for (int i : {-1, 8, 9, 1000}) {
    EXPECT_FALSE(LineQualifies(board, true, i));
    EXPECT_FALSE(LineQualifies(board, false, i));
  }
}

TEST(CheckMap, ChangesNothing) {
  Board board = MixedBoard();
  for (int x = 0; x < kBoardSize; ++x) board.Map(x, 7) = 2;
  // A full copy, because CheckMap must only count the qualifying row and leave its cells
  // uncleared.
  const Board before = board;
  EXPECT_EQ(CheckMap(board), 1);
  EXPECT_EQ(board, before);
  EXPECT_EQ(CheckMap(MixedBoard()), 0);
}

}  // namespace
}  // namespace pm
