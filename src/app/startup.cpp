#include "app/startup.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <string>

#include "app/online_play.h"
#include "app/watch.h"
#include "game/game_loop.h"
#include "game/game_sounds.h"
#include "game/session.h"
#include "present/screen.h"
#include "screens/message_panel.h"
#include "screens/name_entry.h"
#include "screens/ranking_view.h"
#include "screens/sel_panel.h"
#include "store/ranking_save.h"
#include "store/replay_file.h"

namespace pm {

namespace {

// How long the window shows why the game cannot start, unless a key or closing it ends that.
constexpr uint32_t kCannotStartMs = 8000;

}  // namespace

void ShowWindow(Session& s, const std::vector<std::filesystem::path>& soundFolders) {
  s.DoEvents();  // the window is shown: its resize sets ScreenSize and CellSize
  s.CreateBackBuffer();
  try {
    LoadGameSounds(s.dev, s.platform.audio(), s.platform.files(), soundFolders);
  } catch (const PlatformError& e) {
    // A game started from the desktop has no standard error: the window says why it ends too.
    std::vector<std::string> lines{"The game cannot start:"};
    for (std::string& l : WrapText(s.platform.font(), e.what(), s.ScreenSize - 40)) lines.push_back(std::move(l));
    lines.emplace_back();
    lines.emplace_back("Enter: end");
    try {
      AskInPanel(s, lines, false, kCannotStartMs);
    } catch (const WindowClosed&) {
      // Closing the window ends the wait; the program still ends for the reason above.
    }
    throw;
  }
}

void FormLoad(Session& s, const std::filesystem::path& dir, const std::vector<std::filesystem::path>& soundFolders,
              WorldLink* world) {
  ShowWindow(s, soundFolders);
  s.keys = Keyboard{};
  // A save cut short last time is finished before the ranking is shown or changed.
  RecoverRanking(s.platform.files(), dir);
  Starter(s, dir, world);
}

void Starter(Session& s, const std::filesystem::path& dir, WorldLink* world) {
  static const std::array<std::string, 3> items = {"Game Start", "Ranking", "Exit"};
  for (;;) {
    if (s.droppedFile) {
      const std::filesystem::path file = *s.droppedFile;
      s.droppedFile.reset();
      Record record;
      const std::string why = LoadGivenReplay(s.platform.files(), record, file);
      if (why.empty()) {
        WatchReplay(s, record, file);
      } else {
        std::cerr << "pelmarrow: " << why << '\n';
      }
      KeyClear(s.keys);
    }
    const Rect r = InRect(10, 10, s.ScreenSize - 10, s.ScreenSize - 10);
    const int16_t choice = SelPanel(s, r, "Vemo_tal's Puzzle Pelmarrow Ver1.3", items);
    if (choice == 0) {
      PlayGame(s, dir, world);
      s.droppedFile.reset();  // a file dropped during a game is not kept for later
    }
    if (choice == 2) return;
    if (choice == 1) ViewRanking(s, dir);
  }
}

}  // namespace pm
