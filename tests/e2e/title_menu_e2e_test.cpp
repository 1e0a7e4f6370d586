// The real game in a real window on a private X server: what a player sees and does.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "x_display.h"

namespace pm::e2e {
namespace {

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

struct TitleMenu : ::testing::Test {
  XDisplay x;
  GameFolder folder;
  std::optional<GameProcess> game;
  Window window = 0;

  void SetUp() override {
    game.emplace(x, folder.path);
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

TEST_F(TitleMenu, WindowCaptionSizeAndPanel) {
  EXPECT_EQ(WindowTitle(x.display(), window), kCaption);
  XWindowAttributes a;
  ASSERT_NE(XGetWindowAttributes(x.display(), window, &a), 0);
  EXPECT_EQ(a.width, 431);
  EXPECT_EQ(a.height, 363);

  Sleep(1500ms);  // the panel grows and reveals its items
  const Screenshot shot = Capture(x.display(), window);
  ASSERT_EQ(shot.width, 431);
  // The 360 picture is centred: x 35.5 and y 1.5 go to the even 36 and 2. The panel box runs
  // from (10, 10) to (350, 350) of the picture, outlined white and filled 0xC08080.
  constexpr int ox = 36, oy = 2;
  EXPECT_EQ(shot.At(ox + 10, oy + 10), 0xFFFFFFu);
  EXPECT_EQ(shot.At(ox + 349, oy + 349), 0xFFFFFFu);
  EXPECT_EQ(shot.At(ox + 12, oy + 340), 0x8080C0u) << "fill, as red 0x80, green 0x80, blue 0xC0";
  EXPECT_EQ(shot.At(ox + 9, oy + 9), 0u);
  EXPECT_EQ(shot.At(ox + 350, oy + 350), 0u);
  EXPECT_EQ(shot.At(ox - 1, 100), 0u) << "black outside the picture";
}

TEST_F(TitleMenu, DownDownZChoosesExitWritingNoFile) {
  Sleep(1200ms);
  Key("Down");
  Key("Down");
  HoldZ();
  const std::optional<int> status = game->WaitExit(5s);
  ASSERT_TRUE(status.has_value()) << "Exit did not end the game";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(folder.Files(), 3u) << "only the sounds are there";
}

TEST_F(TitleMenu, ClosingTheWindowEndsTheGame) {
  Sleep(300ms);  // during the opening animation: the close waits for the next event pass
  RequestClose(x.display(), window);
  const std::optional<int> status = game->WaitExit(5s);
  ASSERT_TRUE(status.has_value()) << "closing the window did not end the game";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(folder.Files(), 3u);
}

}  // namespace
}  // namespace pm::e2e
