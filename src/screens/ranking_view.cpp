#include "screens/ranking_view.h"

#include <array>
#include <iostream>
#include <system_error>

#include "common/utf8.h"
#include "common/utf8_path.h"
#include "game/playback.h"
#include "game/session.h"
#include "platform/font.h"
#include "platform/text_decode.h"
#include "present/screen.h"
#include "screens/sel_panel.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"

namespace pm {

std::string RankingItem(const RankingTable& table, int position, const Font& font, int width) {
  const auto p = static_cast<size_t>(position);
  std::string item = NumberST(static_cast<int16_t>(position + 1)) + "  " + ScoreField(table.RankScore[p]) + "  " +
                     table.RankName[p];
  if (font.TextWidth(item) <= width) return item;
  // A name from a file made by hand can be wider than any panel: it is cut after the last
  // whole character that fits. The cut text is the characters the font would have drawn,
  // written as UTF-8, so a Shift-JIS name is never cut inside a character.
  const std::u32string chars = DecodeText(item);
  const auto prefix = [&chars](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) AppendUtf8(text, chars[i]);
    return text;
  };
  size_t fits = 0;  // the longest prefix known to fit
  size_t over = chars.size();  // the shortest known not to
  while (over - fits > 1) {
    const size_t mid = fits + (over - fits) / 2;
    if (font.TextWidth(prefix(mid)) <= width) fits = mid;
    else over = mid;
  }
  return prefix(fits);
}

void ViewRanking(Session& s, const std::filesystem::path& dir) {
  RankingTable table;
  if (const std::error_code ec = LoadRanking(s.platform.files(), table, dir))
    std::cerr << "pelmarrow: " << RankingReadError(dir, ec) << '\n';  // shown as loading gives
  const Rect panel = InRect(0, 0, s.ScreenSize, s.ScreenSize);
  const int inside = panel.Right - panel.Left - 2;  // between the panel's sides
  std::array<std::string, 10> items;
  for (int p = 0; p < kRankPositions; ++p)
    items[static_cast<size_t>(p)] = RankingItem(table, p, s.platform.font(), inside);
  items[9] = "Exit";

  const int16_t chosen = SelPanel(s, panel, "Ranking", items);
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
