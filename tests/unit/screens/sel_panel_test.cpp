/*
 * Checks the panel in which a player picks one item from a list: its geometry first, as plain
 * calls with fixed numbers, then whole runs inside a headless game. SelPanel does its own waiting,
 * so a test posts its keys with their ticks beforehand and then calls it. What the run did is read
 * afterwards from the chosen index, the counts of the two silent sounds, the key flags and the
 * back buffer.
 */
#include "screens/sel_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "present/screen.h"
#include "support/headless_game.h"

namespace pm {
namespace {

using testing::HeadlessGame;

TEST(SelPanelGeometry, AnimationCornersOfASquareAndOfAFlatBox) {
  const Rect square{10, 10, 314, 314};
  ASSERT_EQ(PanelSteps(square), 20);
  // The side is 304 and there are 20 steps, so each adds 15.2: step 3 lies at 10 + 45.6 = 55.6,
  // which rounds to 56.
  const std::vector<int32_t> far = {10, 25, 40, 56, 71, 86};
  for (size_t i = 0; i < far.size(); ++i) {
    int32_t x = 0, y = 0;
    PanelCorner(square, 20, static_cast<int32_t>(i), x, y);
    EXPECT_EQ(x, far[i]);
    EXPECT_EQ(y, far[i]);
  }
  int32_t x = 0, y = 0;
  PanelCorner(square, 20, 19, x, y);
  EXPECT_EQ(x, 299);
  PanelCorner(square, 20, 20, x, y);
  EXPECT_EQ(x, 314);

  const Rect flat{100, 100, 110, 105};
  ASSERT_EQ(PanelSteps(flat), 10);
  // Down the short side a step is half a pixel, and halves go to the even number: step 1 at 100.5
  // gives 100, step 3 at 101.5 gives 102.
  const std::vector<std::pair<int32_t, int32_t>> corners = {
      {100, 100}, {101, 100}, {102, 101}, {103, 102}, {104, 102}, {105, 102},
      {106, 103}, {107, 104}, {108, 104}, {109, 104}, {110, 105}};
  for (size_t i = 0; i < corners.size(); ++i) {
    PanelCorner(flat, 10, static_cast<int32_t>(i), x, y);
    EXPECT_EQ(std::make_pair(x, y), corners[i]) << "step " << i;
  }
}

TEST(SelPanelGeometry, ItemRows) {
  const Rect title{10, 10, 314, 314};
  EXPECT_EQ(PanelItemY(title, 0, 3), 74);
  EXPECT_EQ(PanelItemY(title, 1, 3), 162);
  EXPECT_EQ(PanelItemY(title, 2, 3), 250);
  const Rect full{0, 0, 324, 324};
  // The rows fit a pitch of (height - 40) / count: 284 / 10 = 28.4 here, so the gaps are 28 or 29;
  // above it is 264 / 3 = 88.
  const std::array<int32_t, 10> rows = {34, 63, 91, 119, 148, 176, 205, 233, 261, 290};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(PanelItemY(full, i, 10), rows[static_cast<size_t>(i)]);
}

// The title menu's panel on a 324 picture (a 421 x 334 window).
struct Panel : ::testing::Test {
  Panel() : g(0, 421, 334) {
    auto rotate = std::make_unique<SilentSound>();
    auto clear = std::make_unique<SilentSound>();
    // The session takes ownership of the sounds below, so their addresses must be taken before the
    // move.
    rotateSound = rotate.get();
    clearSound = clear.get();
    g.session.dev.SoundRotate = std::move(rotate);
    g.session.dev.SoundClear = std::move(clear);
  }
  int16_t Run(int items = 3) {
    std::vector<std::string> sel(static_cast<size_t>(items));
    for (int i = 0; i < items; ++i) sel[static_cast<size_t>(i)] = "Item " + std::to_string(i);
    return SelPanel(g.session, InRect(10, 10, 314, 314), "Title", sel);
  }
  // The reveal takes 21 x 10 + 100 + items x 100 ms; the selection passes come every 20 ms.
  static constexpr uint32_t kReveal3 = 610;
  void Tap(uint32_t tick, int16_t key) { g.window().PostKeyPress(tick, key); }
  void Choose(uint32_t tick) {
    g.window().PostKeyDown(tick, kKeyZ);
    g.window().PostKeyUp(tick + 150, kKeyZ);
  }

  HeadlessGame g;
  SilentSound* rotateSound = nullptr;
  SilentSound* clearSound = nullptr;
};

TEST_F(Panel, UpOnTheFirstItemWrapsToTheLast) {
  Tap(kReveal3 + 40, kKeyUp);
  Choose(kReveal3 + 100);
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(rotateSound->plays, 1);
  EXPECT_EQ(rotateSound->rewinds, 1);
  EXPECT_EQ(clearSound->plays, 1);
  EXPECT_EQ(clearSound->rewinds, 0);
  EXPECT_EQ(g.session.keys.KeyState[kZ], 0) << "the choice clears the Z flag";
}

TEST_F(Panel, DownOnTheLastItemWrapsToTheFirst) {
  for (uint32_t t : {40u, 80u, 120u}) Tap(kReveal3 + t, kKeyDown);
  Choose(kReveal3 + 200);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(rotateSound->plays, 3);
}

TEST_F(Panel, ManyPressesInOnePassMoveOneRowAndUpAndDownCancel) {
  for (int i = 0; i < 3; ++i) Tap(kReveal3 + 40, kKeyDown);
  Choose(kReveal3 + 100);
  EXPECT_EQ(Run(), 1);
  // The clock runs on from the first choice, so the second run's keys are set from now(), and 1000
  // ms is past its 610 ms reveal.
  g.window().PostKeyPress(g.now() + 1000, kKeyUp);
  g.window().PostKeyPress(g.now() + 1000, kKeyDown);
  Choose(g.now() + 1100);
  EXPECT_EQ(Run(), 0);
  // Sounds add up over both runs: one for the three Downs, then one each for Up and Down, though
  // these leave the row at 0.
  EXPECT_EQ(rotateSound->plays, 3);
}

TEST_F(Panel, OneItemNeverMovesButStillSounds) {
  // With one item the reveal takes 210 + 100 + 100 = 410 ms, so both taps fall in the selection.
  Tap(600, kKeyDown);
  Tap(650, kKeyUp);
  Choose(700);
  EXPECT_EQ(Run(1), 0);
  EXPECT_EQ(rotateSound->plays, 2);
}

TEST_F(Panel, ZHeldBeforeTheSelectionChoosesItemZeroAtOnce) {
  g.window().PostKeyDown(5, kKeyZ);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g.now(), kReveal3) << "chosen in the first pass, without its sleep";
}

TEST_F(Panel, LeftAndRightDoNothingAndAreDiscarded) {
  Tap(kReveal3 + 40, kKeyLeft);
  Tap(kReveal3 + 40, kKeyRight);
  Choose(kReveal3 + 100);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g.session.keys.KeyState, (std::array<int16_t, 5>{}));
  EXPECT_EQ(rotateSound->plays, 0);
}

TEST_F(Panel, DrawsTheBoxTitleAndHighlight) {
  Tap(kReveal3 + 40, kKeyDown);
  Choose(kReveal3 + 100);
  ASSERT_EQ(Run(), 1);
  const Surface& b = g.session.dev.BackBuffer;
  EXPECT_EQ(b.Pixel(10, 10), kWhite);
  EXPECT_EQ(b.Pixel(313, 313), kWhite);
  EXPECT_EQ(b.Pixel(314, 314), kBlack);
  EXPECT_EQ(b.Pixel(12, 300), 0xC08080u);
  // The title's glyphs start at y = top + 5; above them only the fill shows.
  auto rowHas = [&](int y0, int y1, Colour c) {
    // x stays within 11 to 312 because the panel's white sides would otherwise count as white text
    // in every row.
    for (int y = y0; y < y1; ++y)
      for (int x = 11; x < 313; ++x)
        if (b.Pixel(x, y) == c) return true;
    return false;
  };
  EXPECT_FALSE(rowHas(11, 15, kWhite));
  EXPECT_TRUE(rowHas(15, 28, kWhite));
  EXPECT_TRUE(rowHas(162, 175, 0x8080FFu)) << "item 1 highlighted";
  EXPECT_FALSE(rowHas(74, 87, 0x8080FFu));
  EXPECT_TRUE(rowHas(74, 87, kWhite));
}

}  // namespace
}  // namespace pm
