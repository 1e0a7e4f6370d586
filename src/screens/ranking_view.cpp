#include "screens/ranking_view.h"

#include <array>
#include <iostream>
#include <system_error>

#include "common/utf8_path.h"
#include "game/playback.h"
#include "game/session.h"
#include "present/screen.h"
#include "screens/sel_panel.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"

namespace pm {

std::string RankingItem(const RankingTable& table, int position) {
  const auto p = static_cast<size_t>(position);
  return NumberST(static_cast<int16_t>(position + 1)) + "  " + ScoreField(table.RankScore[p]) + "  " +
         table.RankName[p];
}

void ViewRanking(Session& s, const std::filesystem::path& dir) {
  RankingTable table;
  if (const std::error_code ec = LoadRanking(s.platform.files(), table, dir))
    std::cerr << "pelmarrow: " << RankingReadError(dir, ec) << '\n';  // shown as loading gives
  std::array<std::string, 10> items;
  for (int p = 0; p < kRankPositions; ++p) items[static_cast<size_t>(p)] = RankingItem(table, p);
  items[9] = "Exit";

  const int16_t chosen = SelPanel(s, InRect(0, 0, s.ScreenSize, s.ScreenSize), "Ranking", items);
  if (chosen < 0 || chosen >= kRankPositions) return;
  // A position without its replay file plays nothing; one that cannot be read says why.
  std::error_code ec;
  if (!LoadReplay(s.platform.files(), s.record, dir, chosen, ec)) {
    if (ec != std::errc::no_such_file_or_directory)
      std::cerr << "pelmarrow: cannot read " << Utf8(dir / ReplayFileName(chosen)) << " (" << ec.message() << ")\n";
    return;
  }
  ReplayMain(s);
}

}  // namespace pm
