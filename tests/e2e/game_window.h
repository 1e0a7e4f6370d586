#pragma once
// The game started in a private X server with a folder of its own, and a player's hands.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <random>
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

struct GameWindow : ::testing::Test {
  XDisplay x;
  GameFolder folder;
  std::optional<GameProcess> game;
  Window window = 0;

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
};

}  // namespace pm::e2e
