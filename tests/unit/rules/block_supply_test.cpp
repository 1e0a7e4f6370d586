// Choosing refill colours that complete no line, and the initial fill.
#include "rules/block_supply.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "common/round_even.h"
#include "rules/colour_tries.h"
#include "rules/line_check.h"
#include "unit/rules/board_fixture.h"

namespace pm {
namespace {

// Checks how a refill colour is chosen so that it completes no line, first as the bare sequence of
// tries, then on boards through SetBlock, and last over a whole fill by FillBoard. In the SetBlock
// tests a second random source with the same seed stands beside the first: comparing their next
// values afterwards shows how many draws SetBlock made. One draw is enough when some try succeeds;
// a second follows when all tries are rejected.
TEST(TryColours, FractionIsCarriedUntilThePassBeyondSeven) {
  struct Case {
    double first;
    std::array<int16_t, kColourTries> tried;
  };
  // From 2.2 the tries run 2.2, 3.2 and so on up to 6.2; 7.2 is beyond seven, so they restart at a
  // plain 1. That leaves seven tries in which 2 comes twice and 7 not at all.
  for (const Case& c : {Case{6.7, {7, 1, 2, 3, 4, 5, 6}}, Case{2.2, {2, 3, 4, 5, 6, 1, 2}},
                        Case{4.6, {5, 6, 7, 1, 2, 3, 4}}, Case{1.0, {1, 2, 3, 4, 5, 6, 7}},
                        Case{7.0, {7, 1, 2, 3, 4, 5, 6}}}) {
    std::vector<int16_t> seen;
    const int16_t got = TryColours(static_cast<float>(c.first), [&](int16_t colour) {
      seen.push_back(colour);
      // True means the colour is rejected.
      return true;
    });
    EXPECT_EQ(got, 0) << "first " << c.first << ": all tries fail";
    EXPECT_EQ(seen, std::vector<int16_t>(c.tried.begin(), c.tried.end())) << "first " << c.first;
  }
}

TEST(TryColours, StopsAtTheFirstColourNotRejected) {
  int calls = 0;
  EXPECT_EQ(TryColours(3.3f, [&](int16_t) {
    ++calls;
    return false;
  }), 3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(TryColours(6.7f, [](int16_t colour) { return colour != 2; }), 2);
}

// Row 3: the refilled cell at x = 0, six vanishing cells, one block of colour 4 at x = 7.
Board LoneFourBoard() {
  Board board = MixedBoard();
  // Vanishing cells do not break a line, so a 4 at x = 0 would complete the row with the 4 at x =
  // 7.
  for (int x = 1; x < 7; ++x) board.Map(x, 3) = 50;
  board.Map(7, 3) = 4;
  board.Map(0, 3) = 9;
  return board;
}

TEST(SetBlock, NeverCompletesTheRowBesideALoneBlock) {
  int firstWasFour = 0;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    Board board = LoneFourBoard();
    RandomSource random(seed);
    RandomSource reference(seed);
    // Mirrors the first draw SetBlock makes, which also puts both sources at the same position for
    // the comparison below.
    if (RoundToInt16(static_cast<float>(reference.NextFraction() * 6 + 1)) == 4) ++firstWasFour;

    const int16_t colour = SetBlock(board, 0, 3, random);
    ASSERT_GE(colour, 1) << "seed " << seed;
    ASSERT_LE(colour, 7) << "seed " << seed;
    ASSERT_NE(colour, 4) << "seed " << seed;
    ASSERT_EQ(random.NextU32(), reference.NextU32()) << "seed " << seed << ": no fresh draw";
    for (int x = 1; x < 8; ++x) ASSERT_EQ(board.Map(x, 3), LoneFourBoard().Map(x, 3));
  }
  EXPECT_GT(firstWasFour, 0) << "some seeds must start on the rejected colour";
}

TEST(SetBlock, QualifyingLineElsewhereFailsEveryTryAndTakesAFreshColour) {
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    Board board = MixedBoard();
    // A line already on the board makes each of the seven tries look like a completed one,
    // whatever the colour, so SetBlock falls back on a second draw.
    for (int x = 0; x < kBoardSize; ++x) board.Map(x, 7) = 2;
    board.Map(3, 1) = 9;
    RandomSource random(seed);
    RandomSource reference(seed);
    reference.NextFraction();
    const int16_t fresh = RoundToInt16(reference.NextFraction() * 6 + 1);

    EXPECT_EQ(SetBlock(board, 3, 1, random), fresh) << "seed " << seed;
    EXPECT_EQ(random.NextU32(), reference.NextU32()) << "seed " << seed;
    EXPECT_EQ(CheckMap(board), 1) << "the line is left for the line check";
  }
}

TEST(SetBlock, CellOffTheBoardIsNeverWritten) {
  Board board = MixedBoard();
  RandomSource random(3);
  for (auto [x, y] : {std::pair{8, 0}, std::pair{0, 8}, std::pair{-1, 2}, std::pair{2, 1000}}) {
    const int16_t colour = SetBlock(board, x, y, random);
    EXPECT_GE(colour, 1);
    EXPECT_LE(colour, 7);
  }
  EXPECT_EQ(board, MixedBoard());
}

TEST(FillBoard, RecordsTheBoardColumnByColumn) {
  Board board;
  Record record;
  RandomSource random(2024);
  FillBoard(board, record, random);

  EXPECT_EQ(record.BlockCount, 64);
  for (int k = 0; k < 64; ++k) {
    // Entry k belongs to column k / 8, row k % 8, so entry 10 is column 1, row 2.
    const int16_t code = board.Map(k / 8, k % 8);
    ASSERT_GE(code, 1);
    ASSERT_LE(code, 7);
    ASSERT_EQ(record.BlockSeq[static_cast<size_t>(k)], code) << "entry " << k;
  }
  EXPECT_EQ(record.BlockSeq[64], 0);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(board.Map(8, i), 0);
    EXPECT_EQ(board.Map(i, 8), 0);
  }
}

TEST(FillBoard, EndColoursAreHalfAsLikelyAsTheOthers) {
  std::array<int, 8> counts{};
  RandomSource random(9);
  for (int game = 0; game < 200; ++game) {
    Board board;
    Record record;
    FillBoard(board, record, random);
    for (int k = 0; k < 64; ++k) ++counts[static_cast<size_t>(board.Map(k / 8, k % 8))];
  }
  // 12800 cells: about 1067 each for 1 and 7, 2133 for 2..6.
  for (int colour : {1, 7}) EXPECT_NEAR(counts[static_cast<size_t>(colour)], 1067, 200) << colour;
  for (int colour = 2; colour <= 6; ++colour) EXPECT_NEAR(counts[static_cast<size_t>(colour)], 2133, 250) << colour;
}

}  // namespace
}  // namespace pm
