#include "screens/name_entry.h"

#include "game/keyboard.h"
#include "game/session.h"
#include "present/screen.h"
#include "store/ranking_file.h"
#include "store/ranking_save.h"

namespace pm {

namespace {

void Wipe(Session& s) {
  Surface& back = s.dev.BackBuffer;
  back.SetForeColor(kBlack);
  for (int i = 0; i <= s.ScreenSize; i += 3) {
    s.Wait(10);
    for (int y = i; y < i + 3; ++y) back.DrawLine(0, y, s.ScreenSize, y);
    s.Present();
  }
}

void DrawTyping(Session& s, const std::string& label, const std::string& name, const RankingTable& table) {
  Surface& back = s.dev.BackBuffer;
  back.BltColorFill(InRect(0, 0, s.ScreenSize, s.ScreenSize), kBlack);
  back.SetForeColor(kWhite);
  back.DrawText(50, 20, label + " Name:" + name);
  for (int i = 0; i < kRankPositions; ++i) {
    const auto p = static_cast<size_t>(i);
    back.DrawText(90, 40 + 10 * i,
                  NumberST(static_cast<int16_t>(i + 1)) + " " + ScoreField(table.RankScore[p]) + " " +
                      table.RankName[p]);
  }
}

// Typing until Enter; the name holds only A to Z and 0 to 9.
std::string TypeName(Session& s, const std::string& label, const RankingTable& table) {
  std::string name;
  for (;;) {
    DrawTyping(s, label, name, table);
    const int16_t key = s.keys.LastKey;
    if ((key >= kKeyA && key <= kKeyZ) || (key >= kKey0 && key <= kKey9)) name.push_back(static_cast<char>(key));
    if (key == kKeyBackspace && !name.empty()) name.pop_back();
    if (key == kKeyEnter) return name;
    s.keys.LastKey = 0;
    s.Present();
    s.DoEvents();
    s.Wait(10);
  }
}

}  // namespace

void NameEntry(Session& s, const std::filesystem::path& dir) {
  Wipe(s);
  // A ranking that cannot be read shows as loading gives; its save is refused, and says why.
  RankingTable table;
  LoadRanking(s.platform.files(), table, dir);
  const int place = FindPlace(table, s.scoring.Score);
  if (place < 0) return;
  const std::string label = NumberST(static_cast<int16_t>(place + 1));
  InsertEntry(table, place, "", s.scoring.Score);
  KeyClear(s.keys);
  const std::string name = TypeName(s, label, table);
  // The files change only now that the name is typed: closing the window while typing
  // leaves the ranking and every replay as they were. The save places the entry against the
  // ranking as it is then, which another game may have changed meanwhile.
  SaveRankedGame(s.platform.files(), dir, name, s.scoring.Score, s.record);
}

}  // namespace pm
