// A whole game in the real window of the game as a player has it installed: play, type a
// name, find the ranking and the replay saved in the home's data folder, then watch the replay
// start from the ranking. Takes a little over three minutes.
#include <vector>

#include "game_window.h"

namespace pm::e2e {
namespace {

// The build installed into a prefix of its own and started from another working folder,
// with a home of its own and none of the game's variables: it finds its sounds from where its
// program is, and keeps its ranking and its settings in the home's XDG folders.
struct FullGame : GameWindow {
  std::filesystem::path home, dataDir;
  void SetUp() override {
    const std::filesystem::path prefix = folder.path / "installed prefix";
    home = folder.path / "home";
    dataDir = home / ".local" / "share" / "pelmarrow";
    const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" + PELMARROW_BINARY_DIR +
                                "' --prefix '" + prefix.string() + "' >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    WriteNineLowEntries(dataDir);
    Start(GameLaunch{prefix / "bin" / "pelmarrow", "/", {},
                     {{"HOME", home.string()}, {"PELMARROW_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},
                      {"XDG_CONFIG_HOME", std::nullopt}}});
  }
};

TEST_F(FullGame, PlayRankReplay) {
  PlayAGameAndTypeABC();
  if (HasFatalFailure()) return;
  // Alt+Enter switches to full screen and back and is no Enter: the name is not saved yet.
  const std::vector<std::string> unranked = CrLfLines(dataDir / "Rank.Dat");
  Key("alt+Return");
  Sleep(200ms);
  XWindowAttributes full;
  ASSERT_NE(XGetWindowAttributes(x.display(), window, &full), 0);
  EXPECT_EQ(full.width, 1024) << "full screen";
  Key("alt+Return");
  Sleep(200ms);
  EXPECT_EQ(CrLfLines(dataDir / "Rank.Dat"), unranked);
  EXPECT_FALSE(std::filesystem::exists(dataDir / "Rank0.Replay"));
  EXPECT_EQ(FileText(home / ".config" / "pelmarrow" / "settings.ini"), "[display]\nfullscreen = no\n") << "the player's last choice is remembered";
  Key("Return");
  Sleep(500ms);

  ExpectRankedFirstAsABC(dataDir);
  if (HasFatalFailure()) return;
  const std::vector<std::string> rank = CrLfLines(dataDir / "Rank.Dat");
  EXPECT_EQ(CrLfLines(dataDir / "Rank0.Replay")[0][0], '0');

  // The title menu again: "Ranking", then the entry labelled 1ST.
  Sleep(1200ms);
  Key("Down");
  HoldZ();
  Sleep(1600ms);
  const Screenshot list = Capture(x.display(), window);
  constexpr int ox = 36, oy = 2;
  EXPECT_EQ(list.At(ox, oy), 0xFFFFFFu) << "the ranking panel covers the whole picture";
  EXPECT_EQ(list.At(ox + 3, oy + 355), 0x8080C0u);
  HoldZ();
  Sleep(1000ms);
  const Screenshot playing = Capture(x.display(), window);
  EXPECT_EQ(playing.At(ox + 0, oy + 60), 0xFFFFFFu) << "the board frame's corner";
  EXPECT_EQ(playing.At(ox + 330, oy + 0), 0xFFFFFFu) << "the time bar's frame";
  EXPECT_EQ(playing.At(ox + 315, oy + 200), 0u) << "the column between them stays black";

  // Closing the window during playback ends the game and changes no file.
  RequestClose(x.display(), window);
  const std::optional<int> status = game->WaitExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(CrLfLines(dataDir / "Rank.Dat"), rank);
}

}  // namespace
}  // namespace pm::e2e
