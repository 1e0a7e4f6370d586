// The session's idle hook, for work beside the game: every screen runs it while it waits, and
// neither a hook that keeps to its time nor one that overruns it moves a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app/watch.h"
#include "game/game_loop.h"
#include "game/playback.h"
#include "game/session.h"
#include "screens/sel_panel.h"
#include "platform/files.h"
#include "present/screen.h"
#include "screens/name_entry.h"
#include "screens/ranking_view.h"
#include "store/replay_file.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"
#include "support/scripted_play.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

namespace fs = std::filesystem;

const fs::path kReplay = fs::path(PELMARROW_SOURCE_DIR) / "tests" / "golden" / "busy_keys.Replay";

// The checks here are EXPECT, since ASSERT needs a function that returns void; an empty string
// from the loader means the replay was read.
Record LoadGolden() {
  Record record;
  EXPECT_EQ(LoadGivenReplay(SystemFiles(), record, kReplay), "");
  return record;
}

// Posts a press of Z held for 150 ms, from tick to tick + 150, which the screens take as choosing
// the current item.
void Choose(HeadlessWindow& w, uint32_t tick) {
  w.PostKeyDown(tick, kKeyZ);
  w.PostKeyUp(tick + 150, kKeyZ);
}

struct ScreenCase {
  const char* screen;
  // Posts the keys that lead through the screen and out of it, then runs it.
  std::function<void(testing::HeadlessGame&, const fs::path& dir)> run;
};
// GoogleTest finds this by argument lookup and names a failing case by its screen instead of
// dumping the struct's bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.screen; }

// The keys are posted with their ticks before the screen is entered, because the call that runs
// the screen blocks until the screen is over.
const ScreenCase kScreens[] = {
    {"live game", [](testing::HeadlessGame& g, const fs::path&) {
       // No new key pattern starts from tick 20000 on, so the rest of the game runs without input.
       testing::ScriptBusyPlay(g.window(), 5, 100, 20000);
       Main(g.session, {});
     }},
    {"playback", [](testing::HeadlessGame& g, const fs::path&) {
       // The record has to be in the session before playback starts, as ReplayMain is given
       // nothing but the session.
       g.session.record = LoadGolden();
       ReplayMain(g.session);
     }},
    {"selection panel", [](testing::HeadlessGame& g, const fs::path&) {
       static const std::array<std::string, 3> items = {"One", "Two", "Three"};
       g.window().PostKeyPress(700, kKeyDown);
       Choose(g.window(), 800);
       SelPanel(g.session, InRect(10, 10, 350, 350), "Choose", items);
     }},
    {"name entry", [](testing::HeadlessGame& g, const fs::path& dir) {
       g.session.scoring.Score = 500;
       // Typing starts at tick 1300, so A comes at 1400 and Enter at 1500; sent earlier, they
       // would fall into the wipe.
       g.window().PostKeyPress(testing::kTypingStarts + 100, kKeyA);
       g.window().PostKeyPress(testing::kTypingStarts + 200, kKeyEnter);
       NameEntry(g.session, dir);
     }},
    {"ranking view", [](testing::HeadlessGame& g, const fs::path& dir) {
       g.window().PostKeyPress(1500, kKeyUp);  // to "Exit"
       Choose(g.window(), 1600);
       ViewRanking(g.session, dir);
     }},
    {"watching a replay file", [](testing::HeadlessGame& g, const fs::path&) {
       g.window().PostKeyPress(1000, kKeySpace);  // paused, then on again
       g.window().PostKeyPress(2000, kKeySpace);
       g.window().PostKeyPress(3000, DigitKey(4));
       g.window().PostKeyPress(4000, kKeyEscape);
       WatchReplay(g.session, LoadGolden(), kReplay);
     }},
    {"title menu", [](testing::HeadlessGame& g, const fs::path& dir) {
       g.window().PostKeyPress(700, kKeyUp);  // to "Exit"
       Choose(g.window(), 800);
       Starter(g.session, dir);
     }},
};

// One screen from its start to its end, with or without a hook that takes up to 3 ms of
// the time it is given.
struct ScreenRun {
  std::vector<uint32_t> hookTicks;
  std::vector<uint32_t> presentTicks;
  uint32_t end = 0;
  bool budgetsPositive = true;
};

// Each run gets a fresh folder and a fresh game from tick 0, so two runs of one screen differ in
// nothing but the hook. The callbacks are set after HeadlessGame's constructor has handled events
// and made the back buffer, so that set-up is not recorded.
ScreenRun RunScreen(const ScreenCase& c, bool hook) {
  testing::TempFolder dir;
  testing::HeadlessGame g;
  ScreenRun run;
  g.window().onPresent = [&](const Surface&, const Rect&) { run.presentTicks.push_back(g.now()); };
  if (hook) {
    g.session.onIdle = [&](uint32_t budget) {
      // The tick is noted before the clock moves, so hookTicks holds the start of each call.
      run.hookTicks.push_back(g.now());
      run.budgetsPositive = run.budgetsPositive && budget > 0;
      // Virtual time stands for the hook's work. It takes 3 ms, or the whole budget if that is
      // less, and so never overruns.
      g.clock().Advance(std::min<uint32_t>(budget, 3));
    };
  }
  c.run(g, dir.path());
  run.end = g.now();
  return run;
}

class IdleHookInEachScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(IdleHookInEachScreen, RunsAtLeastEvery50msAndTheScreenKeepsItsTimes) {
  const ScreenRun without = RunScreen(GetParam(), false);
  const ScreenRun with = RunScreen(GetParam(), true);
  // A screen that ended at once would pass the checks below without ever having waited.
  ASSERT_GT(without.end, 500u) << "the screen waited";
  ASSERT_FALSE(with.hookTicks.empty());
  EXPECT_TRUE(with.budgetsPositive);
  uint32_t last = 0;  // the screen's start
  uint32_t longest = 0;
  for (const uint32_t t : with.hookTicks) {
    // Measured from the start of one call to the start of the next, so the hook's own time counts
    // too. Calls at 40 and 90 with the end at 130 give 40, 50 and 40, and the longest, 50, still
    // passes.
    longest = std::max(longest, t - last);
    last = t;
  }
  // The stretch after the last call counts as well, or a screen that stopped calling the hook
  // halfway would go unnoticed.
  longest = std::max(longest, with.end - last);
  EXPECT_LE(longest, 50u) << "the longest time without the hook";
  EXPECT_EQ(with.presentTicks, without.presentTicks) << "every picture at its tick";
  EXPECT_EQ(with.end, without.end);
}

INSTANTIATE_TEST_SUITE_P(Screens, IdleHookInEachScreen, ::testing::ValuesIn(kScreens));

// A whole live game under busy keys: each frame's tick, the record and the score.
struct Game {
  std::vector<uint32_t> frameTicks;
  testing::PlayedGame played;
};

// Plays the game dealt from tick 4242 with the same keys each time, so any two results can be
// compared frame by frame. hookTakes gives the milliseconds a call uses up for the budget it is
// handed; an empty function leaves the session without a hook.
Game PlayWithHook(const std::function<uint32_t(uint32_t budget)>& hookTakes) {
  Game game;
  // Play makes the platform itself and it lives only during that call, so the pointer is filled in
  // by beforeGame and is not to be used after Play returns.
  HeadlessPlatform* platform = nullptr;
  testing::PlayOptions o{.script = [](HeadlessWindow& w) { testing::ScriptBusyPlay(w, 11); }};
  o.onFrame = [&](const Session& s) { game.frameTicks.push_back(s.platform.clock().GetTickCount()); };
  o.beforeGame = [&](Session& s) {
    // The session knows just the platform interface; the cast reaches the headless clock, which
    // can be advanced by hand, and throws if the platform is another one.
    platform = &dynamic_cast<HeadlessPlatform&>(s.platform);
    if (hookTakes) s.onIdle = [&](uint32_t budget) { platform->clockImpl.Advance(hookTakes(budget)); };
  };
  game.played = testing::Play(4242, o);
  return game;
}

struct SlowHook {
  const char* what;
  std::function<uint32_t(uint32_t)> takes;
};
void PrintTo(const SlowHook& h, std::ostream* os) { *os << h.what; }

class SlowIdleHook : public ::testing::TestWithParam<SlowHook> {};

TEST_P(SlowIdleHook, DelaysNoFrameAndChangesNothingOfTheGame) {
  const Game without = PlayWithHook({});
  const Game with = PlayWithHook(GetParam().takes);
  // Shows that the game ran to its full length, so the comparisons below cover every frame.
  ASSERT_EQ(without.frameTicks.size(), static_cast<size_t>(kGameFrames));
  EXPECT_EQ(with.frameTicks, without.frameTicks);
  EXPECT_EQ(with.played.record.ReplayData, without.played.record.ReplayData);
  EXPECT_EQ(with.played.record.BlockSeq, without.played.record.BlockSeq);
  // Play has taken the pending points off Score, so this compares the score as it stood before
  // they were added.
  EXPECT_EQ(with.played.scoring.Score, without.played.scoring.Score);
}

// The first hook takes its 40 ms whatever the budget says; the second leaves nothing of the budget
// over.
INSTANTIATE_TEST_SUITE_P(Hooks, SlowIdleHook,
                         ::testing::Values(SlowHook{"40 ms on every call", [](uint32_t) { return 40u; }},
                                           SlowHook{"all the time it is given", [](uint32_t budget) { return budget; }}));

// One that overruns its time makes late the frame it overran into, and no frame after it.
TEST(SlowIdleHook, AnOverrunShiftsNoLaterFrame) {
  int calls = 0;
  // Only the 100th call takes time, 120 ms regardless of its budget; the others take none, so any
  // late frame comes from that one call.
  const Game game = PlayWithHook([&calls](uint32_t) { return ++calls == 100 ? 120u : 0u; });
  const uint32_t start = game.frameTicks.front();
  int late = 0;
  // Frame i is due at start + i * kFrameMs, reckoned from the first frame and not from the one
  // before, so a lasting shift would count every later frame as late.
  for (size_t i = 0; i < game.frameTicks.size(); ++i)
    if (game.frameTicks[i] - start != i * kFrameMs) ++late;
  // Without a late frame the overrun would have missed the frames altogether and the test would
  // show nothing.
  EXPECT_GT(late, 0);
  EXPECT_LE(late, 5) << "the frames catch up with their deadlines";
  EXPECT_EQ(game.frameTicks.back() - start, (game.frameTicks.size() - 1) * kFrameMs);
}

// Work beside the game that asks for its turn gets it in the same wait, and the frames keep
// their ticks.
TEST(IdleRequest, EndsTheFrameWaitAndRunsTheHookThere) {
  std::vector<uint32_t> requests;
  std::vector<uint32_t> runs;
  std::vector<uint32_t> frameTicks;
  HeadlessPlatform* platform = nullptr;
  testing::PlayOptions o{.script = [](HeadlessWindow& w) { testing::ScriptBusyPlay(w, 11); }};
  o.onFrame = [&](const Session& s) { frameTicks.push_back(s.platform.clock().GetTickCount()); };
  o.beforeGame = [&](Session& s) {
    platform = &dynamic_cast<HeadlessPlatform&>(s.platform);
    s.onIdle = [&](uint32_t) { runs.push_back(platform->clockImpl.GetTickCount()); };
    // Asks from inside the event handling, at most three times, 21 to 39 ms into a second of the
    // clock and over 500 ms apart. The game starts at tick 4242, so the first request can come no
    // earlier than 5021, and no two fall into the same second.
    platform->windowImpl.onDoEvents = [&](HeadlessWindow&) {
      const uint32_t now = platform->clockImpl.GetTickCount();
      if (requests.size() < 3 && now % 1000 > 20 && now % 1000 < 40 && (requests.empty() || now - requests.back() > 500)) {
        requests.push_back(now);
        s.RequestIdle();
      }
    };
  };
  testing::Play(4242, o);
  ASSERT_EQ(requests.size(), 3u);
  // A run at the tick of the request or 1 ms later counts; an ordinary idle call further on does
  // not.
  for (const uint32_t asked : requests)
    EXPECT_NE(std::find_if(runs.begin(), runs.end(), [&](uint32_t t) { return t >= asked && t - asked <= 1; }), runs.end())
        << "asked at " << asked;
  ASSERT_EQ(frameTicks.size(), static_cast<size_t>(kGameFrames));
  // Stricter than checking deadlines: no single gap may differ, even if the next one would make up
  // for it. ASSERT stops at the first bad gap instead of reporting each frame after it.
  for (size_t i = 1; i < frameTicks.size(); ++i) ASSERT_EQ(frameTicks[i] - frameTicks[i - 1], kFrameMs) << i;
}

// A screen waiting for a key presents nothing new and wakes only for events and its slices.
struct QuietCase {
  const char* screen;
  uint32_t quietFrom, quietTo;  // a span in which no key comes
  std::function<void(testing::HeadlessGame&, const fs::path& dir)> run;
};
void PrintTo(const QuietCase& c, std::ostream* os) { *os << c.screen; }

// Each span starts after the screen's earlier drawing and ends at the tick of its next key. For
// name entry that is 1500 to 6300: the A at 1400 comes before it, and the Enter at 6300 closes it.
const QuietCase kQuietScreens[] = {
    {"title menu", 1000, 6000, [](testing::HeadlessGame& g, const fs::path& dir) {
       g.window().PostKeyPress(6000, kKeyUp);  // to "Exit"
       Choose(g.window(), 6100);
       Starter(g.session, dir);
     }},
    {"name entry", testing::kTypingStarts + 200, testing::kTypingStarts + 5000,
     [](testing::HeadlessGame& g, const fs::path& dir) {
       g.session.scoring.Score = 500;
       g.window().PostKeyPress(testing::kTypingStarts + 100, kKeyA);
       g.window().PostKeyPress(testing::kTypingStarts + 5000, kKeyEnter);
       NameEntry(g.session, dir);
     }},
};

class QuietScreen : public ::testing::TestWithParam<QuietCase> {};

TEST_P(QuietScreen, PresentsNothingAndWakesOnlyForItsSlices) {
  const QuietCase& c = GetParam();
  testing::TempFolder dir;
  testing::HeadlessGame g;
  int presents = 0, looks = 0;
  g.window().onPresent = [&](const Surface&, const Rect&) {
    // Both ends are left out, since the key at quietTo may rightly change the picture at that very
    // tick.
    if (g.now() > c.quietFrom && g.now() < c.quietTo) ++presents;
  };
  g.window().onDoEvents = [&](HeadlessWindow&) {
    if (g.now() > c.quietFrom && g.now() < c.quietTo) ++looks;
  };
  c.run(g, dir.path());
  EXPECT_EQ(presents, 0);
  // One look for each whole slice in the span, and one more because the slices need not line up
  // with its start. A loop that polled every millisecond would go far beyond this.
  EXPECT_LE(looks, static_cast<int>((c.quietTo - c.quietFrom) / Session::kInputSliceMs) + 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, QuietScreen, ::testing::ValuesIn(kQuietScreens));

}  // namespace
}  // namespace pm
