/*
 * Checks the platform that runs without a screen or sound: a clock moved by hand, a window fed
 * with scripted events, silent sounds and a font opened on demand. The window tests post events
 * with a due tick, advance the clock, pump with DoEvents and compare what the sink recorded. Take
 * hands over that log and empties it. The first pump also reports the window's size, so a test
 * either expects that line or pumps once and throws it away.
 */
#include "platform/headless/headless_platform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_font.h"
#include "support/event_recorder.h"

namespace pm {
namespace {

using Recorder = testing::EventRecorder;

using Log = std::vector<std::string>;

struct HeadlessWindowTest : ::testing::Test {
  explicit HeadlessWindowTest(uint32_t start = 1000) : clock(start), window(clock, 300, 200, 40, 30) {
    window.SetEventSink(&sink);
  }
  // Declared before the window, which is constructed with it; members are built in the order they
  // are declared.
  VirtualClock clock;
  HeadlessWindow window;
  Recorder sink;
};

TEST_F(HeadlessWindowTest, FirstPumpRaisesTheResizeOfTheShownWindowOnce) {
  window.PostKeyDown(1000, 37);
  window.DoEvents();
  EXPECT_EQ(sink.Take(), (Log{"resize 300x200", "down 37"}));
  window.DoEvents();
  EXPECT_EQ(sink.Take(), Log{});
  EXPECT_EQ(window.doEventsCalls, 2);
}

TEST_F(HeadlessWindowTest, DeliversEventsInTickOrderOnlyOnceDue) {
  window.DoEvents();
  sink.Take();
  window.PostKeyDown(1020, 39);
  window.PostKeyDown(1010, 37);
  window.PostKeyUp(1010, 37);  // same tick: after the one posted before it
  window.PostClose(1030);
  window.DoEvents();
  EXPECT_EQ(sink.Take(), Log{});
  // Now 1015: both events for 1010 are due, while those for 1020 and 1030 stay queued.
  clock.Advance(15);
  window.DoEvents();
  EXPECT_EQ(sink.Take(), (Log{"down 37", "up 37"}));
  EXPECT_EQ(window.PendingEvents(), 2u);
  clock.Advance(100);  // a late pump gets everything that fell due meanwhile
  window.DoEvents();
  EXPECT_EQ(sink.Take(), (Log{"down 39", "close"}));
  window.DoEvents();
  EXPECT_EQ(sink.Take(), Log{});
}

TEST_F(HeadlessWindowTest, KeyPressIsDownAndUpInOnePump) {
  window.PostKeyPress(1000, 90);
  window.PostKeyPress(1000, 38);
  window.DoEvents();
  EXPECT_EQ(sink.Take(), (Log{"resize 300x200", "down 90", "up 90", "down 38", "up 38"}));
}

// An event has to leave the queue before its handler runs. Otherwise the close that threw would
// come again in the next pump, ahead of the key still waiting.
TEST_F(HeadlessWindowTest, AnEventFromAThrowingHandlerIsNotDeliveredTwice) {
  sink.throwOnClose = true;
  window.PostClose(1000);
  window.PostKeyDown(1000, 40);
  EXPECT_THROW(window.DoEvents(), std::runtime_error);
  sink.throwOnClose = false;
  window.DoEvents();
  EXPECT_EQ(sink.Take(), (Log{"resize 300x200", "close", "down 40"}));
}

TEST_F(HeadlessWindowTest, HookPostsInReplyWithinTheSamePump) {
  window.onDoEvents = [](HeadlessWindow& w) {
    // Tick 0 is long past at a clock of 1000. The call is counted and the hook run before events
    // go out, so the key is delivered by this second pump.
    if (w.doEventsCalls == 2) w.PostKeyDown(0, 13);  // already due: goes out now
  };
  window.DoEvents();
  window.DoEvents();
  EXPECT_EQ(sink.Take(), (Log{"resize 300x200", "down 13"}));
}

TEST_F(HeadlessWindowTest, ScriptedResizeMovesTheRectangle) {
  EXPECT_EQ(window.GetWindowRect(), (Rect{40, 30, 340, 230}));
  window.Post(ScriptedEvent{1000, ScriptedEvent::Kind::Resize, 0, 421, 334});
  window.DoEvents();
  EXPECT_EQ(sink.Take(), (Log{"resize 300x200", "resize 421x334"}));
  window.MoveTo(-5, 7);
  // The resize kept the corner and changed the size, and the move keeps the size: -5 + 421 = 416
  // and 7 + 334 = 341.
  EXPECT_EQ(window.GetWindowRect(), (Rect{-5, 7, 416, 341}));
}

TEST_F(HeadlessWindowTest, PresentIsCountedAndHandedOn) {
  Surface picture(4, 4);
  Rect seen;
  window.onPresent = [&](const Surface& s, const Rect& dest) {
    // The same object and not a copy, so the hook sees the caller's own picture.
    EXPECT_EQ(&s, &picture);
    seen = dest;
  };
  window.Present(picture, Rect{0, 0, 4, 4}, Rect{10, 20, 14, 24});
  EXPECT_EQ(window.presents, 1);
  EXPECT_EQ(seen, (Rect{10, 20, 14, 24}));
}

struct WrappingClock : HeadlessWindowTest {
  // Starts 16 ticks before the 32-bit count wraps to 0.
  WrappingClock() : HeadlessWindowTest(0xFFFFFFF0u) {}
};

TEST_F(WrappingClock, TickOrderHoldsAcrossTheWrap) {
  // 20 ticks ahead of the clock, though the smaller number. A plain comparison would take it as
  // long due and deliver it before the key at 0xFFFFFFF8, which is only 8 ticks ahead.
  window.PostKeyDown(0x00000004u, 38);  // after the wrap
  window.PostKeyDown(0xFFFFFFF8u, 37);
  window.DoEvents();
  EXPECT_EQ(sink.Take(), Log{"resize 300x200"});
  clock.Advance(0x10);  // now 0
  window.DoEvents();
  EXPECT_EQ(sink.Take(), Log{"down 37"});
  clock.Advance(4);
  window.DoEvents();
  EXPECT_EQ(sink.Take(), Log{"down 38"});
}

TEST(HeadlessPlatform, SilentSoundsAndALazyFontOfTheOpenerGiven) {
  int opened = 0;
  HeadlessPlatform p(500, 431, 363, [&opened] {
    ++opened;
    return OpenWindowFont();
  });
  EXPECT_EQ(p.clock().GetTickCount(), 500u);
  // Sleeping moves the virtual clock on by 50 and is counted.
  p.clock().Sleep(50);
  EXPECT_EQ(p.clockImpl.GetTickCount(), 550u);
  EXPECT_EQ(p.clockImpl.sleeps, 1);

  auto sound = p.audio().LoadWav("no/such/file.wav");  // not read
  ASSERT_EQ(p.audioImpl.loaded.size(), 1u);
  // The platform notes a plain pointer to a sound the caller owns, so it may be used only while
  // that sound lives.
  EXPECT_EQ(p.audioImpl.loaded[0], sound.get());
  sound->Play();
  sound->SetCurrentPosition(0);
  EXPECT_EQ(p.audioImpl.loaded[0]->plays, 1);
  EXPECT_EQ(p.audioImpl.loaded[0]->rewinds, 1);

  EXPECT_EQ(opened, 0) << "nothing drawn, no font opened";
  const Font& font = p.font();
  // The second call gives back the same font, and the opener has run once for both.
  EXPECT_EQ(&font, &p.font());
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(font.TextWidth("Ranking"), 7 * 7) << "the window font's seven pixels a letter";

  HeadlessPlatform none(0, 431, 363);
  EXPECT_THROW(none.font(), PlatformError) << "a platform given no font has none";
}

}  // namespace
}  // namespace pm
