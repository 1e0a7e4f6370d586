// Any bytes as a replay file: it loads and plays back to its end (rules only), and its
// record survives a save and reload.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "game/session.h"
#include "ranking/replay_check.h"
#include "ranking/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pm::Record record;
  pm::ParseReplay(std::string_view(reinterpret_cast<const char*>(data), size), record);
  const pm::Record loaded = record;
  int frames = 0;
  pm::PlayBackHeadless(record, false, [&](const pm::Session&) { ++frames; },
                       [&](const pm::Session& s) {
                         PM_FUZZ_CHECK(s.TimeLeft == 0);
                         PM_FUZZ_CHECK(s.scoring.Score >= 0);
                         for (int16_t code : s.board.cells) PM_FUZZ_CHECK(code >= 0);
                       });
  PM_FUZZ_CHECK(frames == pm::kGameFrames);

  record.BlockCount = static_cast<int16_t>(size % pm::kBlockSeqEntries);
  pm::Record again = loaded;
  pm::ParseReplay(pm::FormatReplay(record), again);
  PM_FUZZ_CHECK(again.ReplayData == record.ReplayData);
  return 0;
}
