// The name-entry typing loop fed with arbitrary key codes: the name holds only A to Z and
// 0 to 9, and it is what "Rank.Dat" gets.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_support.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_font.h"
#include "screens/name_entry.h"
#include "store/ranking_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& dir = pm::fuzz::ScratchFolder();
  std::error_code ec;
  std::filesystem::remove(dir / pm::kRankFile, ec);

  pm::HeadlessPlatform platform(0, 50, 50, pm::OpenWindowFont);  // a small picture keeps the wipe short
  pm::Session s(platform);
  s.DoEvents();
  s.CreateBackBuffer();
  s.scoring.Score = 1;
  uint32_t tick = 0;
  for (size_t i = 0; i + 1 < size && i < 4000; i += 2) {
    auto key = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
    if (key == pm::kKeyEnter) key = pm::kKeySpace;  // Enter ends the loop: only at the end
    tick += 20;
    if (data[i] & 1) platform.windowImpl.PostKeyUp(tick, key);
    platform.windowImpl.PostKeyDown(tick, key);
  }
  platform.windowImpl.PostKeyDown(tick + 100, pm::kKeyEnter);
  pm::NameEntry(s, dir);

  pm::RankingTable table;
  pm::LoadRanking(pm::SystemFiles(), table, dir);
  PM_FUZZ_CHECK(table.RankScore[0] == 1);
  for (char c : table.RankName[0]) PM_FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
  return 0;
}
