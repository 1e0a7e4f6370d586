/*
 * Supplies block colours for the opening board and for refills, and in a live game appends each
 * one to the record. Playback reads them back in the same order, so every colour placed must be
 * recorded exactly once.
 */
#include "rules/block_supply.h"

#include "common/round_even.h"
#include "rules/colour_tries.h"
#include "rules/line_check.h"

namespace pm {

namespace {

bool OnBoard(int x, int y) { return x >= 0 && x < kBoardSize && y >= 0 && y < kBoardSize; }

// r * 6 + 1 in double; colours 2..6 twice as likely as 1 and 7 once rounded.
double Candidate(RandomSource& random) { return random.NextFraction() * 6 + 1; }

}  // namespace

// When all tries fail, the cell still holds the last colour tried, not the one returned, so the
// caller has to store the result.
int16_t SetBlock(Board& board, int x, int y, RandomSource& random) {
  const auto first = static_cast<float>(Candidate(random));
  if (!OnBoard(x, y)) return RoundToInt16(first);
  // A first candidate of 5.6 tries 6, 7, 1, 2, 3, 4, 5.
  const int16_t colour = TryColours(first, [&](int16_t c) {
    board.Map(x, y) = c;
    return CheckMap(board) == 1;
  });
  if (colour != 0) return colour;
  // Every try failed, for instance because a line elsewhere already qualifies.
  return RoundToInt16(Candidate(random));
}

void FillBoard(Board& board, Record& record, RandomSource& random) {
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) {
      const int16_t colour = RoundToInt16(Candidate(random));
      board.Map(x, y) = colour;
      record.AppendBlock(colour);
    }
  }
}

int16_t ChosenBlocks::NextColour(Board& board, int x, int y) {
  const int16_t colour = SetBlock(board, x, y, random_);
  record_.AppendBlock(colour);
  return colour;
}

int16_t RecordedBlocks::NextColour(Board&, int, int) { return record_.ReadBlock(); }

}  // namespace pm
