// Any bytes as "Rank.Dat": loading never fails, and what it gives survives a save and reload.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_support.h"
#include "platform/files.h"
#include "store/ranking_file.h"

// Sends the input through one scratch file twice: loaded as raw bytes, then formatted, written
// back and loaded into a second table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& dir = pm::fuzz::ScratchFolder();
  {
    // The inner block closes the stream, so the bytes are flushed before LoadRanking opens the
    // file.
    std::ofstream out(dir / pm::kRankFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  pm::RankingTable loaded;
  pm::LoadRanking(pm::SystemFiles(), loaded, dir);
  const std::string saved = pm::FormatRanking(loaded);
  {
    std::ofstream out(dir / pm::kRankFile, std::ios::binary | std::ios::trunc);
    out << saved;
  }
  pm::RankingTable again;
  pm::LoadRanking(pm::SystemFiles(), again, dir);
  // Compares the two formatted texts, not the input, since malformed bytes need not come back
  // unchanged.
  PM_FUZZ_CHECK(pm::FormatRanking(again) == saved);
  for (int p = 0; p < pm::kRankPositions; ++p) {
    // p counts from 0, the argument from 1.
    PM_FUZZ_CHECK(pm::NumberST(static_cast<int16_t>(p + 1)).size() == 3);
    PM_FUZZ_CHECK(pm::ScoreField(loaded.RankScore[static_cast<size_t>(p)]).size() == 7);
  }
  return 0;
}
