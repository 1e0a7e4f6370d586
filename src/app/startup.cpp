#include "app/startup.h"

#include <array>
#include <string>

#include "game/game_loop.h"
#include "game/session.h"
#include "menu/sel_panel.h"
#include "present/screen.h"
#include "ranking/name_entry.h"
#include "ranking/ranking_save.h"
#include "ranking/ranking_view.h"

namespace pm {

void FormLoad(Session& s, const std::filesystem::path& dir) {
  s.DoEvents();  // the window is shown: its resize sets ScreenSize and CellSize
  s.CreateBackBuffer();
  Audio& audio = s.platform.audio();
  s.dev.SoundClear = audio.LoadWav(dir / "S1.wav");
  s.dev.SoundRotate = audio.LoadWav(dir / "S2.wav");
  s.dev.SoundMove = audio.LoadWav(dir / "S3.wav");
  s.keys = Keyboard{};
  // A save cut short last time is finished before the ranking is shown or changed.
  RecoverRanking(s.platform.files(), dir);
  Starter(s, dir);
}

void Starter(Session& s, const std::filesystem::path& dir) {
  static const std::array<std::string, 3> items = {"Game Start", "Ranking", "Exit"};
  for (;;) {
    const Rect r = InRect(10, 10, s.ScreenSize - 10, s.ScreenSize - 10);
    const int16_t choice = SelPanel(s, r, "Vemo_tal's Puzzle Pelmarrow Ver1.3", items);
    if (choice == 0) Main(s, [&dir](Session& game) { NameEntry(game, dir); });
    if (choice == 2) return;
    if (choice == 1) ViewRanking(s, dir);
  }
}

}  // namespace pm
