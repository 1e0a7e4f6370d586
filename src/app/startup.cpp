#include "app/startup.h"

#include <array>
#include <string>

#include "common/utf8_path.h"
#include "game/game_loop.h"
#include "game/session.h"
#include "platform/files.h"
#include "menu/sel_panel.h"
#include "present/screen.h"
#include "ranking/name_entry.h"
#include "ranking/ranking_save.h"
#include "ranking/ranking_view.h"

namespace pm {

std::filesystem::path FindSound(Files& files, const std::string& name,
                                const std::vector<std::filesystem::path>& folders) {
  std::string lookedIn;
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    // The first one there is the one: a player's sound that cannot be played says so.
    if (files.Kind(folder / name, ec) != FileKind::Missing || ec) return folder / name;
    lookedIn += (lookedIn.empty() ? "" : ", ") + Utf8(folder);
  }
  throw PlatformError("sound file " + name + ": not found in " + (lookedIn.empty() ? "no folder" : lookedIn));
}

std::vector<std::filesystem::path> SoundFolders(Files& files, const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> folders{dataDir};
  const std::filesystem::path program = files.ProgramFolder();
  if (!program.empty()) {
    folders.push_back((program.parent_path() / "share" / "pelmarrow").lexically_normal());
    folders.push_back(program);
  }
  return folders;
}

void FormLoad(Session& s, const std::filesystem::path& dir, const std::vector<std::filesystem::path>& soundFolders) {
  s.DoEvents();  // the window is shown: its resize sets ScreenSize and CellSize
  s.CreateBackBuffer();
  Audio& audio = s.platform.audio();
  Files& files = s.platform.files();
  s.dev.SoundClear = audio.LoadWav(FindSound(files, "S1.wav", soundFolders));
  s.dev.SoundRotate = audio.LoadWav(FindSound(files, "S2.wav", soundFolders));
  s.dev.SoundMove = audio.LoadWav(FindSound(files, "S3.wav", soundFolders));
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
