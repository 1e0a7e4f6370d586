// The real game in a real window on a private X server: what a player sees and does.
#include <gtest/gtest.h>

#include "game_window.h"

namespace pm::e2e {
namespace {

using TitleMenu = GameWindow;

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
