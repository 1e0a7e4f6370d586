// A whole game in the real window of the game as a player has it installed: play, type a
// name, find the ranking and the replay saved in the home's data folder, then watch the replay
// start from the ranking. Takes a little over three minutes.
#include <fstream>
#include <sstream>
#include <vector>

#include "game_window.h"

namespace pm::e2e {
namespace {

std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::vector<std::string> lines;
  const std::string text = s.str();
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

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
    // Nine entries below any score a game can end with, so the game is ranked first
    // whatever it scores.
    std::filesystem::create_directories(dataDir);
    std::ofstream f(dataDir / "Rank.Dat", std::ios::binary);
    for (int i = 0; i < 9; ++i) f << "OLD" << i << "\r\n-1\r\n";
    f.close();
    Start(GameLaunch{prefix / "bin" / "pelmarrow", "/", {},
                     {{"HOME", home.string()}, {"PELMARROW_HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},
                      {"XDG_CONFIG_HOME", std::nullopt}}});
  }
};

TEST_F(FullGame, PlayRankReplay) {
  Sleep(1200ms);
  HoldZ();  // "Game Start"
  const auto started = std::chrono::steady_clock::now();
  Sleep(500ms);
  Key("Right");
  Key("Down");
  ASSERT_EQ(x.Run("xdotool keydown z"), 0);
  Sleep(150ms);
  Key("Left");
  Sleep(150ms);
  ASSERT_EQ(x.Run("xdotool keyup z"), 0);

  // 3600 frames of 50 ms, then the wipe.
  std::this_thread::sleep_until(started + 183s);
  ASSERT_TRUE(game->Running());
  for (const char* k : {"a", "b", "1", "space", "BackSpace", "c"}) Key(k);
  // Alt+Enter switches to full screen and back and is no Enter: the name is not saved yet.
  const std::vector<std::string> unranked = Lines(dataDir / "Rank.Dat");
  Key("alt+Return");
  Sleep(200ms);
  XWindowAttributes full;
  ASSERT_NE(XGetWindowAttributes(x.display(), window, &full), 0);
  EXPECT_EQ(full.width, 1024) << "full screen";
  Key("alt+Return");
  Sleep(200ms);
  EXPECT_EQ(Lines(dataDir / "Rank.Dat"), unranked);
  EXPECT_FALSE(std::filesystem::exists(dataDir / "Rank0.Replay"));
  std::ifstream settings(home / ".config" / "pelmarrow" / "settings.ini");
  std::stringstream remembered;
  remembered << settings.rdbuf();
  EXPECT_EQ(remembered.str(), "[display]\nfullscreen = no\n") << "the player's last choice is remembered";
  Key("Return");
  Sleep(500ms);

  const std::vector<std::string> rank = Lines(dataDir / "Rank.Dat");
  ASSERT_EQ(rank.size(), 18u);
  EXPECT_EQ(rank[0], "ABC") << "space adds nothing, Backspace takes the 1";
  EXPECT_EQ(rank[2], "OLD0");
  EXPECT_EQ(rank[16], "OLD7");
  const std::vector<std::string> replay = Lines(dataDir / "Rank0.Replay");
  ASSERT_EQ(replay.size(), 3u);
  ASSERT_EQ(replay[0].size(), 3601u);
  for (char code : {'2', '4', '5', 'A'}) EXPECT_NE(replay[0].find(code), std::string::npos) << "code " << code;
  EXPECT_EQ(replay[0][0], '0');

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
  EXPECT_EQ(Lines(dataDir / "Rank.Dat"), rank);
}

}  // namespace
}  // namespace pm::e2e
