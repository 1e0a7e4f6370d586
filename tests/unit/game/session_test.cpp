// The session follows the window: a new picture size makes the back buffer and the block
// sprites again at that size, so nothing is drawn at one size and shown at another.
#include "game/session.h"

#include <gtest/gtest.h>

#include "game/game_loop.h"
#include "platform/headless/headless_platform.h"
#include "present/sprites.h"
#include "support/headless_game.h"

namespace pm {
namespace {

TEST(Session, ANewSizeMakesTheBackBufferAndTheSpritesAgain) {
  testing::HeadlessGame g;
  Session& s = g.session;
  StartGame(s, 1, *MakeLiveDriver(s));
  ASSERT_EQ(s.dev.BoxSurface[1].Width(), 30);

  g.window().Post(ScriptedEvent{g.now(), ScriptedEvent::Kind::Resize, 0, 611, 640});
  s.DoEvents();
  EXPECT_EQ(s.ScreenSize, 600);
  EXPECT_EQ(s.CellSize, 50);
  ASSERT_EQ(s.dev.BackBuffer.Width(), 600);
  ASSERT_EQ(s.dev.BackBuffer.Height(), 600);
  EXPECT_EQ(s.dev.BackBuffer.GetFont(), &g.platform.font()) << "text still draws";
  for (size_t k = 1; k < kBlockColours.size(); ++k) {
    Surface expected;
    BoxCreate(expected, 50, kBlockColours[k]);
    EXPECT_EQ(s.dev.BoxSurface[k].Pixels(), expected.Pixels()) << "block " << k;
  }

  // The same size again changes nothing.
  s.dev.BackBuffer.PutPixel(5, 5, kWhite);
  g.window().Post(ScriptedEvent{g.now(), ScriptedEvent::Kind::Resize, 0, 600, 605});
  s.DoEvents();
  EXPECT_EQ(s.dev.BackBuffer.Pixel(5, 5), kWhite);
}

TEST(Session, ASizeBeforeAnyGameMakesNoSprites) {
  testing::HeadlessGame g;
  g.window().Post(ScriptedEvent{g.now(), ScriptedEvent::Kind::Resize, 0, 300, 300});
  g.session.DoEvents();
  EXPECT_EQ(g.session.dev.BackBuffer.Width(), 300);
  EXPECT_TRUE(g.session.dev.BoxSurface[1].Empty()) << "a game makes them when it starts";
}

}  // namespace
}  // namespace pm
