#pragma once
// The game started in a private X server with a folder of its own, and a player's hands.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_display.h"

namespace pm::e2e {

using namespace std::chrono_literals;

constexpr const char* kCaption = "Vemo_tal's - Puzzle - Pelmarrow Ver1.3";

// A folder with the game's sounds, as the run command prepares it.
struct GameFolder {
  GameFolder() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("pelmarrow-e2e-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
    for (const char* s : {"S1.wav", "S2.wav", "S3.wav"})
      std::filesystem::copy_file(std::filesystem::path(PELMARROW_SOUNDS_DIR) / s, path / s);
  }
  ~GameFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  size_t Files() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(path)) ++n;
    return n;
  }
  std::filesystem::path path;
};

// A file's whole text, and its lines ended by CR LF as the game writes them.
inline std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline std::vector<std::string> CrLfLines(const std::filesystem::path& file) {
  const std::string text = FileText(file);
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Nine entries below any score a game can end with, so that the next game is ranked first
// whatever it scores.
inline void WriteNineLowEntries(const std::filesystem::path& dataDir) {
  std::filesystem::create_directories(dataDir);
  std::ofstream f(dataDir / "Rank.Dat", std::ios::binary);
  for (int i = 0; i < 9; ++i) f << "OLD" << i << "\r\n-1\r\n";
}

// After the game of Player::PlayAGameAndTypeABC and Enter: ABC is first, above the old
// entries moved down, and its replay holds the 3600 frames with the keys that were pressed.
inline void ExpectRankedFirstAsABC(const std::filesystem::path& dataDir) {
  const std::vector<std::string> rank = CrLfLines(dataDir / "Rank.Dat");
  ASSERT_EQ(rank.size(), 18u) << FileText(dataDir / "Rank.Dat");
  EXPECT_EQ(rank[0], "ABC") << "space adds nothing, Backspace takes the 1";
  EXPECT_EQ(rank[2], "OLD0");
  EXPECT_EQ(rank[16], "OLD7");
  const std::vector<std::string> replay = CrLfLines(dataDir / "Rank0.Replay");
  ASSERT_EQ(replay.size(), 3u);
  ASSERT_EQ(replay[0].size(), 3601u);
  for (char code : {'2', '4', '5', 'A'}) EXPECT_NE(replay[0].find(code), std::string::npos) << "code " << code;
}

// A game window on a private X server and a player's hands on its keyboard.
struct Player : ::testing::Test {
  XDisplay x;
  std::optional<GameProcess> game;
  Window window = 0;

  void TearDown() override { game.reset(); }  // before the folders it plays in go
  void Key(const char* key) {
    ASSERT_EQ(x.Run(std::string("xdotool key ") + key), 0);
    Sleep(120ms);  // one frame acts on one press
  }
  // Z is a held flag: a tap that the game never sees held is no choice.
  void HoldZ() {
    ASSERT_EQ(x.Run("xdotool keydown z"), 0);
    Sleep(150ms);
    ASSERT_EQ(x.Run("xdotool keyup z"), 0);
  }
  // From the title menu, a whole game: "Game Start", a move right and down, a rotation to the
  // left, the rest of the three minutes waited out with Z held across the end; then, in the
  // name entry, "ab1", a space (which adds nothing) and Backspace (which takes the 1) and "c":
  // the name is ABC, and Enter is not pressed yet.
  void PlayAGameAndTypeABC() {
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

    // 3600 frames of 50 ms, then the wipe; Z held down from a little before the end until
    // typing has started, repeating as a system repeats a held key (the display repeats none
    // otherwise), as for a last rotation: name entry takes none of its repeats, and once it is
    // released the name is typed as ever.
    std::this_thread::sleep_until(started + 176s);
    XAutoRepeatOn(x.display());
    XSync(x.display(), False);
    ASSERT_EQ(x.Run("xdotool keydown z"), 0);
    std::this_thread::sleep_until(started + 183s);
    ASSERT_EQ(x.Run("xdotool keyup z"), 0);
    XAutoRepeatOff(x.display());
    XSync(x.display(), False);
    ASSERT_TRUE(game->Running());
    for (const char* k : {"a", "b", "1", "space", "BackSpace", "c"}) Key(k);
  }
};

// The Linux game, in a folder of its own.
struct GameWindow : Player {
  GameFolder folder;

  void SetUp() override { Start(); }
  // The game in the folder, which is its data folder; no settings of the machine's reach it.
  void Start(const std::vector<std::string>& args = {}) {
    Start(GameLaunch{PELMARROW_GAME, folder.path, args,
                     {{"PELMARROW_HOME", folder.path.string()}, {"XDG_CONFIG_HOME", (folder.path / "config").string()}}});
  }
  void Start(const GameLaunch& launch) {
    game.emplace(x, launch);
    window = FindWindow(x.display(), kCaption, 10s);
    ASSERT_NE(window, 0u) << "the game window did not appear";
    Focus(x.display(), window);
  }
};

}  // namespace pm::e2e
