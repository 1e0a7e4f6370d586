#pragma once
// Choosing new block colours: the initial fill, the refill of expired cells, and the source
// of the colours (chosen in a live game, read back from the record in playback).
#include <cstdint>

#include "rules/board.h"
#include "rules/random.h"
#include "rules/record.h"

namespace pm {

// A colour 1..7 for the cell (x, y) with which no line qualifies, if one of up to seven
// tries finds one. Writes each candidate into Map(x, y) while it works.
int16_t SetBlock(Board& board, int x, int y, RandomSource& random);

// Fills all 64 cells column by column with random colours, appending each to the record.
void FillBoard(Board& board, Record& record, RandomSource& random);

// Where the colour of an expiring cell comes from.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  virtual int16_t NextColour(Board& board, int x, int y) = 0;
};

// Live game: SetBlock, recorded.
class ChosenBlocks final : public BlockSource {
 public:
  ChosenBlocks(RandomSource& random, Record& record) : random_(random), record_(record) {}
  int16_t NextColour(Board& board, int x, int y) override;

 private:
  RandomSource& random_;
  Record& record_;
};

// Playback: the recorded colours in order.
class RecordedBlocks final : public BlockSource {
 public:
  explicit RecordedBlocks(Record& record) : record_(record) {}
  int16_t NextColour(Board& board, int x, int y) override;

 private:
  Record& record_;
};

}  // namespace pm
