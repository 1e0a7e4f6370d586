// Any bytes as a replay file, loaded by the game's own loader: it plays back to its end
// (rules only), and its record survives a save and reload.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "game/session.h"
#include "platform/files.h"
#include "store/replay_file.h"
#include "support/file_bytes.h"
#include "verify/replay_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pm::Files& files = pm::SystemFiles();
  const std::filesystem::path& dir = pm::fuzz::ScratchFolder();
  pm::testing::WriteBytes(dir / pm::ReplayFileName(0), std::string_view(reinterpret_cast<const char*>(data), size));
  pm::Record record;
  std::error_code ec;
  PM_FUZZ_CHECK(pm::LoadReplay(files, record, dir, 0, ec));
  const pm::Record loaded = record;
  int frames = 0;
  pm::PlayBackHeadless(record, nullptr, [&](const pm::Session&) { ++frames; },
                       [&](const pm::Session& s) {
                         PM_FUZZ_CHECK(s.TimeLeft == 0);
                         PM_FUZZ_CHECK(s.scoring.Score >= 0);
                         for (int16_t code : s.board.cells) PM_FUZZ_CHECK(code >= 0);
                       });
  PM_FUZZ_CHECK(frames == pm::kGameFrames);

  record.BlockCount = static_cast<int16_t>(size % pm::kBlockSeqEntries);
  pm::testing::WriteBytes(dir / pm::ReplayFileName(1), pm::FormatReplay(record));
  pm::Record again = loaded;
  PM_FUZZ_CHECK(pm::LoadReplay(files, again, dir, 1, ec));
  PM_FUZZ_CHECK(again.ReplayData == record.ReplayData);
  return 0;
}
