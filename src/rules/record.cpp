#include "rules/record.h"

#include <cstddef>

namespace pm {

void Record::AddReplay(int32_t timeLeft, int16_t code) {
  if (timeLeft < 0 || timeLeft >= kReplayEntries) return;
  ReplayData[static_cast<size_t>(timeLeft)] = static_cast<uint8_t>(code);
}

void Record::AppendBlock(int16_t colour) {
  // A full record keeps its count, so a save still writes exactly the colours it holds.
  if (BlockCount < 0 || BlockCount >= kBlockSeqEntries) return;
  BlockSeq[static_cast<size_t>(BlockCount)] = static_cast<uint8_t>(colour);
  ++BlockCount;
}

int16_t Record::ReadBlock() {
  const bool inside = BlockCount >= 0 && BlockCount < kBlockSeqEntries;
  const int16_t colour = inside ? BlockSeq[static_cast<size_t>(BlockCount)] : int16_t{0};
  // A damaged record can ask for more colours than there are; the position then stays put
  // just past the end instead of running on towards the int16 limit.
  if (BlockCount < kBlockSeqEntries) ++BlockCount;
  return colour;
}

}  // namespace pm
