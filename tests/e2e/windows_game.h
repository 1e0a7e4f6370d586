#pragma once
// The Windows game under wine on a private X server, with a data folder of its own: what its
// end-to-end tests share.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game_window.h"  // gtest before Xlib, whose macros clash with it
#include "wine_session.h"

namespace pm::e2e {

struct WindowsGame : Player {
  std::filesystem::path dataDir, output;

  // A data folder named in Japanese, which only wide-character names reach, made by the game.
  void SetUp() override {
    if (WineSession::GameFolder().empty()) GTEST_SKIP() << "PELMARROW_WINDOWS_GAME is not set";
    ASSERT_EQ(WineSession::Problem(), "");
    dataDir = folder.path / "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF \xE5\x90\x8D";  // "データ 名"
    output = folder.path / "output.txt";
  }
  void TearDown() override {
    game.reset();
    // Wine closes its desktop a moment after the game: the next test must not find it open.
    for (int i = 0; i < 100 && WineDesktopShown(x.display()); ++i) Sleep(50ms);
  }
  // With the arguments given after the data folder's.
  void Start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--data-dir", WindowsPath(dataDir)};
    all.insert(all.end(), args.begin(), args.end());
    game.emplace(x, WineGameLaunch(all, output));
    window = FindWindowBelow(x.display(), kCaption, 20s);
    ASSERT_NE(window, 0u) << "the game window did not appear: " << FileText(output);
    Focus(x.display(), window);
  }
  // Down, Down, Z: "Exit" of the title menu; the program's own exit status.
  void ExitFromTheTitleMenu() {
    Key("Down");
    Key("Down");
    HoldZ();
    const std::optional<int> status = game->WaitExit(10s);
    ASSERT_TRUE(status.has_value()) << "Exit did not end the game";
    EXPECT_EQ(*status, 0);
  }
  // Standard error holds the one line about the missing sound device, and nothing else.
  void ExpectOnlyTheAudioWarning() {
    const std::string said = FileText(output);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("pelmarrow: no audio device ("), std::string::npos) << said;
    EXPECT_NE(said.find("the game runs without sound"), std::string::npos) << said;
  }

  GameFolder folder;  // only its path is used: the sounds lie beside pelmarrow.exe
};

}  // namespace pm::e2e
