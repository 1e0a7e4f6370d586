// A whole live game on the headless platform: pacing, the record, the end of the game.
#include "game/game_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rules/record.h"
#include "support/headless_game.h"
#include "support/scripted_play.h"

namespace pm {
namespace {

using testing::HeadlessGame;

// Plays games on a simulated clock and checks their pacing, the recorded actions and colours, and
// what happens to points, popups and the log. The session's onFrame hook runs once a frame, after
// TimeLeft has gone down, and there a test notes the clock or changes the state; Main returns when
// the game is over. Key events are posted with their ticks before Main starts, since nothing else
// feeds the loop while it runs.
struct FrameLog {
  std::vector<uint32_t> ticks;  // the clock when each frame's steps were done
  std::vector<int> sleepsBefore;
};

FrameLog PlayAndWatch(HeadlessGame& g, const std::function<void(Session&)>& gameOver = {}) {
  FrameLog log;
  g.session.onFrame = [&](const Session&) {
    log.ticks.push_back(g.now());
    log.sleepsBefore.push_back(g.clock().sleeps);
  };
  Main(g.session, gameOver);
  return log;
}

TEST(GameLoop, PlaysThirtySixHundredFramesPacedFromTheDeadline) {
  HeadlessGame g(1000);
  const int presentsBefore = g.window().presents;
  const FrameLog log = PlayAndWatch(g);
  ASSERT_EQ(log.ticks.size(), 3600u);
  // The first frame runs at once, without a wait, so the 3600th comes 3599 periods later, at
  // 180950.
  for (size_t n = 0; n < log.ticks.size(); ++n) {
    ASSERT_EQ(log.ticks[n], 1000u + 50u * n) << "frame " << n + 1;
  }
  EXPECT_EQ(g.window().presents - presentsBefore, 3599) << "the last frame is computed, not shown";
  EXPECT_EQ(g.session.TimeLeft, 0);
  // Starts at 1 because each check needs the sleep count of the frame before.
  for (size_t n = 1; n < log.sleepsBefore.size(); ++n) {
    ASSERT_EQ(log.sleepsBefore[n] - log.sleepsBefore[n - 1], 1) << "every frame waits, once";
  }
}

TEST(GameLoop, ALateFrameIsFollowedBySingleWaitsUntilTheScheduleIsMet) {
  HeadlessGame g(0);
  FrameLog log;
  g.session.onFrame = [&](const Session& s) {
    log.ticks.push_back(g.now());
    log.sleepsBefore.push_back(g.clock().sleeps);
    // TimeLeft is 3590 once ten frames are done. The tick is logged before the clock is moved, so
    // frame 10 still counts as 450.
    if (s.TimeLeft == 3590) g.clock().Advance(120);  // frame 10 takes 120 ms
  };
  Main(g.session, {});
  // Frame 10 ran at 450 and ended at 570; the deadline was 450.
  EXPECT_EQ(log.ticks[10], 580u);
  // Frames 11 to 13 were due at 500, 550 and 600. Each late one still sleeps once, for 10 ms, so
  // they run at 580, 590 and 600, and the third is on time again.
  EXPECT_EQ(log.ticks[11], 590u);
  EXPECT_EQ(log.ticks[12], 600u);
  EXPECT_EQ(log.ticks[13], 650u) << "back on schedule";
  for (int n : {10, 11, 12}) EXPECT_EQ(log.sleepsBefore[static_cast<size_t>(n)] - log.sleepsBefore[static_cast<size_t>(n - 1)], 1);
  EXPECT_EQ(log.ticks.back(), 3599u * 50u) << "over the game the frames keep to the schedule";
}

TEST(GameLoop, ATickCountThatWrapsNeitherStallsNorEndsAFrame) {
  // Frame 41 runs at 0xFFFFFFFF and frame 42 at 49. The unsigned difference is still 50, so the
  // check below holds across the wrap.
  const uint32_t start = 0xFFFFFFFFu - 40u * 50u;  // wraps in frame 41
  HeadlessGame g(start);
  const FrameLog log = PlayAndWatch(g);
  ASSERT_EQ(log.ticks.size(), 3600u);
  for (size_t n = 1; n < log.ticks.size(); ++n) ASSERT_EQ(log.ticks[n] - log.ticks[n - 1], 50u) << n;
}

// With the clock starting at 0 frame k runs at tick 50 k and records at TimeLeft 3600 - k. The
// window's events are taken as they come, those of a frame's own tick before it: a key event
// at tick e acts in the first frame at or after e.
constexpr size_t ActsAt(uint32_t e) { return 3600 - (e + 49) / 50; }

TEST(GameLoop, RecordsEveryFrameAndEveryColour) {
  HeadlessGame g(0);
  g.window().PostKeyPress(500, kKeyRight);
  g.window().PostKeyPress(1045, kKeyDown);  // between frames: acts in the one at 1050
  g.window().PostKeyDown(2000, kKeyZ);
  g.window().PostKeyPress(2200, kKeyLeft);
  g.window().PostKeyUp(2400, kKeyZ);
  PlayAndWatch(g);
  const Record& r = g.session.record;
  // Frames record from index 3600 down to 1, which leaves entry 0 unused.
  EXPECT_EQ(r.ReplayData[0], 0);
  EXPECT_EQ(r.ReplayData[ActsAt(500)], kActionRight);
  // The record runs backwards: one index lower is the next frame, one higher the frame before.
  EXPECT_EQ(r.ReplayData[ActsAt(500) - 1], kActionNone);
  // (1045 + 49) / 50 = 21, so this is entry 3579, the frame at 1050.
  EXPECT_EQ(r.ReplayData[ActsAt(1045)], kActionDown);
  EXPECT_EQ(r.ReplayData[ActsAt(2000) + 1], kActionNone);
  EXPECT_EQ(r.ReplayData[ActsAt(2000)], kActionRotateMode);
  // While Z is held, Left is recorded as a row turn and the cursor stays in its column.
  EXPECT_EQ(r.ReplayData[ActsAt(2200)], kActionRotateRowLeft);
  EXPECT_EQ(r.ReplayData[ActsAt(2400) + 1], kActionRotateMode);
  EXPECT_EQ(r.ReplayData[ActsAt(2400)], kActionNone);
  EXPECT_EQ(g.session.cursorColumn, 1);
  EXPECT_EQ(g.session.cursorRow, 1);
  EXPECT_GE(r.BlockCount, 64);
  for (int i = 0; i < r.BlockCount; ++i) {
    ASSERT_GE(r.BlockSeq[static_cast<size_t>(i)], 1);
    ASSERT_LE(r.BlockSeq[static_cast<size_t>(i)], 7);
  }
}

TEST(GameLoop, PendingPointsAreAddedWholeBeforeNameEntry) {
  HeadlessGame g(5);
  Session& s = g.session;
  s.onFrame = [&s](const Session&) {
    // Set after the last frame's steps, so only the code that ends the game can still add the 37
    // pending points to the 500.
    if (s.TimeLeft == 0) s.scoring = Scoring{500, 37, 0, 0, 0};
  };
  // Stays -1 if the game-over callback never runs.
  int32_t seen = -1;
  Main(s, [&](Session& done) { seen = done.scoring.Score; });
  EXPECT_EQ(seen, 537);
}

TEST(GameLoop, SevenQuickClearsGiveSixPopupsAndSevenLogLinesAndANewGameStartsWithAnEmptyLog) {
  HeadlessGame g;
  Session& s = g.session;
  StartGame(s, 3, *MakeLiveDriver(s));
  auto clear = std::make_unique<SilentSound>();
  // The session takes ownership of the sound below; this pointer keeps its play count readable.
  SilentSound* sound = clear.get();
  s.dev.SoundClear = std::move(clear);
  ClearList clears;
  // Clear i has combo i + 1 and 50 i + 100 points, so the seventh is worth 400.
  for (int i = 0; i < 7; ++i) clears.items[static_cast<size_t>(clears.count++)] = LineClear{i + 1, 50 * i + 100, 2, 3};
  AnnounceClears(s, clears);
  EXPECT_EQ(std::count_if(s.popups.begin(), s.popups.end(), [](const PopupText& p) { return p.Active; }), 6);
  EXPECT_EQ(s.log.MsgIndex, 7);
  EXPECT_EQ(s.log.MsgLog[6], "7Combo  400Point");
  // The first popup keeps its text: the seventh clear finds no free place and replaces none, yet
  // it is still logged and heard.
  EXPECT_EQ(s.popups[0].Text, "1Combo 100Point");
  EXPECT_EQ(sound->plays, 7);

  StartGame(s, 4, *MakeLiveDriver(s));
  for (const std::string& line : s.log.MsgLog) EXPECT_EQ(line, "");
  // Only the lines are emptied; the index is not reset with them.
  EXPECT_EQ(s.log.MsgIndex, 7) << "the ring position carries over";
  for (const PopupText& p : s.popups) EXPECT_FALSE(p.Active);
}

TEST(GameLoop, AWholeGameWithClearsAndChains) {
  int32_t bestCombo = 0;
  int clears = 0;
  const testing::PlayedGame game = testing::Play(2024, testing::PlayOptions{.botSeed = 2024, .onFrame = [&](const Session& s) {
    // The highest combo is kept because Combo may have dropped again by the end of the game.
    bestCombo = std::max(bestCombo, s.scoring.Combo);
    // A popup stays active over several frames; testing for age 1 counts it once.
    for (const PopupText& p : s.popups) clears += p.Active && p.Age == 1;
  }});
  EXPECT_GE(bestCombo, 2) << "a chain happened";
  EXPECT_GE(clears, 3);
  EXPECT_GT(game.scoring.Score, 0);
  EXPECT_GT(game.record.BlockCount, 64) << "cleared cells were refilled and recorded";
}

}  // namespace
}  // namespace pm
