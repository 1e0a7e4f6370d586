// Watching a replay file on the headless platform: the speeds, the pause and the single step,
// the caption and the note in the margin beside the picture, Escape, files dropped on the
// window, and a drop in the title menu.
#include "app/watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "store/replay_file.h"
#include "support/file_bytes.h"
#include "support/headless_game.h"
#include "support/temp_folder.h"
#include "support/window_font.h"
#include "verify/replay_check.h"

namespace pm {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(PELMARROW_SOURCE_DIR) / "tests" / "golden";

Record Load(const fs::path& file) {
  Record record;
  EXPECT_EQ(LoadGivenReplay(SystemFiles(), record, file), "");
  return record;
}

// A watched replay's presents, the tick and the frame of each, and the captions shown between
// them.
struct Watching {
  testing::HeadlessGame g;
  std::vector<uint32_t> ticks;
  std::vector<int> frames;
  std::vector<std::string> captions;
  Watching() {
    g.window().onPresent = [this](const Surface& picture, const Rect&) {
      if (&picture != &g.session.dev.BackBuffer) return;  // the margin beside the picture
      ticks.push_back(g.now());
      frames.push_back(kGameFrames - g.session.TimeLeft);
    };
    g.window().onDoEvents = [this](HeadlessWindow& window) {
      if (captions.empty() || captions.back() != window.caption) captions.push_back(window.caption);
    };
  }
  void Key(uint32_t tick, int16_t key) { g.window().PostKeyPress(g.now() + tick, key); }
  // The gaps between presents from the one at or after `from` ms on, `count` of them.
  std::vector<uint32_t> Gaps(uint32_t from, size_t count) const {
    std::vector<uint32_t> gaps;
    const uint32_t start = ticks.front();
    for (size_t i = 1; i < ticks.size() && gaps.size() < count; ++i)
      if (ticks[i - 1] - start >= from) gaps.push_back(ticks[i] - ticks[i - 1]);
    return gaps;
  }
};

uint32_t Sum(const std::vector<uint32_t>& v) {
  uint32_t s = 0;
  for (uint32_t x : v) s += x;
  return s;
}

TEST(Watch, EachSpeedDividesTheFramePeriodAndTheReplayPlaysToItsEnd) {
  Watching w;
  w.Key(1000, DigitKey(2));
  w.Key(2000, NumpadKey(3));  // the keypad's digits too
  w.Key(3000, DigitKey(4));
  w.Key(4000, DigitKey(1));
  w.Key(4500, kKeyLeft);  // not a control: nothing
  WatchReplay(w.g.session, Load(kGolden / "long_chain.Replay"), kGolden / "long_chain.Replay");

  ASSERT_EQ(w.frames.size(), size_t{kGameFrames - 1}) << "every shown frame, each once";
  for (size_t i = 0; i < w.frames.size(); ++i) ASSERT_EQ(w.frames[i], static_cast<int>(i) + 1);
  EXPECT_EQ(w.g.session.TimeLeft, 0) << "the last frame is computed too";
  EXPECT_EQ(Sum(w.Gaps(100, 10)), 500u) << "1x";
  EXPECT_EQ(Sum(w.Gaps(1100, 20)), 500u) << "2x";
  EXPECT_EQ(Sum(w.Gaps(2100, 40)), 500u) << "4x";
  const std::vector<uint32_t> eight = w.Gaps(3100, 80);
  EXPECT_EQ(Sum(eight), 500u) << "8x: 6.25 ms a frame";
  EXPECT_EQ(*std::max_element(eight.begin(), eight.end()) - *std::min_element(eight.begin(), eight.end()), 1u);
  EXPECT_EQ(Sum(w.Gaps(4100, 10)), 500u) << "1x again";
  const std::vector<std::string> captions = {"1x - long_chain.Replay - Pelmarrow", "2x - long_chain.Replay - Pelmarrow",
                                             "4x - long_chain.Replay - Pelmarrow", "8x - long_chain.Replay - Pelmarrow",
                                             "1x - long_chain.Replay - Pelmarrow"};
  EXPECT_EQ(w.captions, captions);
  EXPECT_EQ(w.g.window().caption, "") << "the window's own caption comes back";
  EXPECT_EQ(w.g.session.keys.LastKey, 0) << "the controls never reach the game's keys";
}

TEST(Watch, SpacePausesRightShowsOneFrameAtATimeAndEscapeEnds) {
  Watching w;
  w.Key(1000, kKeySpace);
  w.Key(3000, kKeyRight);
  w.Key(4000, kKeyRight);
  w.Key(4001, kKeyRight);
  w.Key(6000, kKeySpace);
  w.Key(7000, kKeyEscape);
  WatchReplay(w.g.session, Load(kGolden / "busy_keys.Replay"), kGolden / "busy_keys.Replay");

  const uint32_t start = w.ticks.front();
  const auto shownBetween = [&](uint32_t from, uint32_t to) {
    int n = 0;
    for (uint32_t t : w.ticks) n += t - start >= from && t - start < to;
    return n;
  };
  const int paused = w.frames[static_cast<size_t>(shownBetween(0, 1000)) - 1];
  EXPECT_EQ(paused, 20) << "frame 1 at 0 ms, 20 by 1000 ms";
  EXPECT_EQ(shownBetween(1000, 3000), 0) << "paused";
  EXPECT_EQ(shownBetween(3000, 4000), 1) << "Right: the next frame";
  EXPECT_EQ(shownBetween(4000, 6000), 2) << "one frame for each Right";
  EXPECT_EQ(w.frames[static_cast<size_t>(shownBetween(0, 6000)) - 1], paused + 3);
  EXPECT_EQ(shownBetween(6000, 7000), 19) << "going on at 1x, the first a whole period after Space";
  EXPECT_EQ(w.ticks.size(), static_cast<size_t>(paused + 3 + 19)) << "Escape ends it";
  const std::string name = "busy_keys.Replay - Pelmarrow";
  const std::vector<std::string> captions = {"1x - " + name,
                                             "PAUSED at frame 20 of 3599 - 1x - " + name,
                                             "PAUSED at frame 21 of 3599 - 1x - " + name,
                                             "PAUSED at frame 22 of 3599 - 1x - " + name,
                                             "PAUSED at frame 23 of 3599 - 1x - " + name,
                                             "1x - " + name};
  EXPECT_EQ(w.captions, captions);
}

TEST(Watch, ADroppedReplayIsWatchedFromItsStartAndAnythingElseIsNamed) {
  testing::TempFolder dir;
  testing::WriteBytes(dir.path() / "letter.txt", "Dear player,\r\n");
  Watching w;
  w.g.window().PostDrop(w.g.now() + 500, dir.path() / "letter.txt");
  w.g.window().PostDrop(w.g.now() + 1000, kGolden / "no_keys.Replay");
  w.Key(1500, kKeyEscape);
  ::testing::internal::CaptureStderr();
  WatchReplay(w.g.session, Load(kGolden / "busy_keys.Replay"), kGolden / "busy_keys.Replay");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "pelmarrow: " + (dir.path() / "letter.txt").string() + " is not a replay file\n");
  // 20 frames of the first, then the dropped one from its first frame, 10 of them.
  ASSERT_EQ(w.frames.size(), 30u);
  EXPECT_EQ(w.frames[19], 20);
  EXPECT_EQ(w.frames[20], 1);
  EXPECT_EQ(w.captions.back(), "1x - no_keys.Replay - Pelmarrow");
  EXPECT_EQ(w.g.session.record.ReplayData, Load(kGolden / "no_keys.Replay").ReplayData);
}

// The title reveal: 21 x 10 + 100 + 3 x 100 ms.
constexpr uint32_t kTitleShown = 610;

TEST(Watch, AReplayDroppedInTheTitleMenuIsWatchedAndTheMenuComesBack) {
  HeadlessPlatform platform(0, kClientWidth, kClientHeight, OpenWindowFont);
  Session session(platform);
  HeadlessWindow& window = platform.windowImpl;
  int watchedFrames = 0;
  window.onPresent = [&](const Surface& picture, const Rect&) {
    watchedFrames += &picture == &session.dev.BackBuffer && !window.caption.empty();
  };
  window.PostDrop(kTitleShown + 100, kGolden / "no_keys.Replay");
  window.PostKeyPress(kTitleShown + 1100, kKeyEscape);
  // The title menu again: Up wraps to "Exit".
  window.PostKeyPress(kTitleShown + 1200 + kTitleShown, kKeyUp);
  window.PostKeyDown(kTitleShown + 1300 + kTitleShown, kKeyZ);
  window.PostKeyUp(kTitleShown + 1450 + kTitleShown, kKeyZ);
  testing::TempFolder dir;
  FormLoad(session, dir.path(), {PELMARROW_BINARY_DIR});
  EXPECT_NEAR(watchedFrames, 20, 1) << "a second of the replay";
  EXPECT_EQ(window.caption, "");
  EXPECT_FALSE(session.droppedFile);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The picture area as a window holds it: each present copied to where it went.
struct Screen {
  Surface shown{kClientWidth, kClientHeight};
  void Take(const Surface& picture, const Rect& dest) {
    shown.Blt(dest, picture, Rect{0, 0, picture.Width(), picture.Height()});
  }
  Surface Part(const Rect& r) const {
    Surface part(r.Right - r.Left, r.Bottom - r.Top);
    part.Blt(Rect{0, 0, part.Width(), part.Height()}, shown, r);
    return part;
  }
};

bool SamePixels(const Surface& a, const Surface& b) { return a.Width() == b.Width() && a.Pixels() == b.Pixels(); }

// The left margin beside the 360 picture of the game's window, with lines drawn at its top.
Surface LeftMargin(std::initializer_list<std::string> lines) {
  Surface margin(36, kClientHeight);
  margin.SetFont(&testing::WindowFont());
  margin.SetForeColor(kWhite);
  int y = 2;
  for (const std::string& line : lines) {
    margin.DrawText((36 - testing::WindowFont().TextWidth(line)) / 2, y, line);
    y += 16;
  }
  return margin;
}

// Full screen hides the caption: the margin beside the picture tells the speed and the pause
// too, the picture staying the checker's, and is black again once watching ends.
TEST(Watch, TheMarginBesideThePictureTellsTheSpeedAndThePause) {
  const fs::path file = kGolden / "busy_keys.Replay";
  const Record record = Load(file);
  Watching w;
  Screen screen;
  w.g.window().onPresent = [&](const Surface& picture, const Rect& dest) { screen.Take(picture, dest); };
  w.Key(500, DigitKey(2));
  w.Key(1500, kKeySpace);
  w.Key(2000, kKeyRight);
  w.Key(2500, kKeyEscape);
  struct Seen {
    uint32_t at;
    Surface shown;
    int frame = 0;
  };
  std::vector<Seen> seen = {{400, {}}, {1000, {}}, {1900, {}}, {2400, {}}};
  w.g.window().onDoEvents = [&](HeadlessWindow&) {
    for (Seen& s : seen) {
      if (s.frame == 0 && w.g.now() >= s.at) {
        s.shown = screen.shown;
        s.frame = kGameFrames - w.g.session.TimeLeft;
      }
    }
  };
  WatchReplay(w.g.session, record, file);

  const Rect margin{0, 0, 36, kClientHeight}, picture{36, 2, 396, 362};
  const auto marginOf = [&](const Seen& s) {
    Screen at{s.shown};
    return at.Part(margin);
  };
  EXPECT_TRUE(SamePixels(marginOf(seen[0]), LeftMargin({"1x"})));
  EXPECT_TRUE(SamePixels(marginOf(seen[1]), LeftMargin({"2x"})));
  const int paused = seen[2].frame;
  EXPECT_TRUE(SamePixels(marginOf(seen[2]), LeftMargin({"2x", "||", std::to_string(paused)})));
  EXPECT_EQ(seen[3].frame, paused + 1);
  EXPECT_TRUE(SamePixels(marginOf(seen[3]), LeftMargin({"2x", "||", std::to_string(paused + 1)})))
      << "a step shows its frame";
  EXPECT_TRUE(SamePixels(screen.Part(margin), Surface(36, kClientHeight))) << "black again at the end";

  // The picture is the checker's frame for frame, whatever the margin showed.
  std::vector<Surface> checker(seen.size());
  PlayBackHeadless(record, &testing::WindowFont(), [&](const Session& s) {
    for (size_t i = 0; i < seen.size(); ++i)
      if (kGameFrames - s.TimeLeft == seen[i].frame) checker[i] = s.dev.BackBuffer;
  }, {});
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(SamePixels(Screen{seen[i].shown}.Part(picture), checker[i]));
  }
}

// A picture area made narrower moves the picture over where the note was: what is left of
// the note is blacked out beside the picture, never over it.
TEST(Watch, TheNoteGoesWithoutTouchingAPictureThatMovedOverIt) {
  const fs::path file = kGolden / "busy_keys.Replay";
  Watching w;
  Screen screen;
  w.g.window().onPresent = [&](const Surface& picture, const Rect& dest) { screen.Take(picture, dest); };
  w.Key(500, kKeySpace);
  w.g.window().Post(ScriptedEvent{w.g.now() + 1000, ScriptedEvent::Kind::Resize, 0, 380, kClientHeight});
  w.Key(1500, kKeyRight);  // the next frame, at the picture's new place
  w.Key(2000, kKeyEscape);
  Surface shown;
  w.g.window().onDoEvents = [&](HeadlessWindow&) {
    if (shown.Empty() && w.g.now() >= 1900) shown = screen.shown;
  };
  WatchReplay(w.g.session, Load(file), file);
  ASSERT_FALSE(shown.Empty());
  EXPECT_TRUE(SamePixels(Screen{shown}.Part(Rect{10, 2, 370, 362}), w.g.session.dev.BackBuffer));
  EXPECT_TRUE(SamePixels(Screen{shown}.Part(Rect{0, 0, 10, kClientHeight}), Surface(10, kClientHeight)))
      << "no note where it does not fit";
}

// A window with no margin beside the picture tells the state in its caption alone.
TEST(Watch, WithNoMarginOnlyTheCaptionTellsTheState) {
  testing::HeadlessGame g(0, 360, 360);
  int others = 0;
  g.window().onPresent = [&](const Surface& picture, const Rect&) { others += &picture != &g.session.dev.BackBuffer; };
  std::vector<std::string> captions;
  g.window().onDoEvents = [&](HeadlessWindow& window) {
    if (captions.empty() || captions.back() != window.caption) captions.push_back(window.caption);
  };
  g.window().PostKeyPress(500, DigitKey(3));
  g.window().PostKeyPress(1000, kKeySpace);
  g.window().PostKeyPress(1500, kKeyEscape);
  WatchReplay(g.session, Load(kGolden / "no_keys.Replay"), kGolden / "no_keys.Replay");
  EXPECT_EQ(others, 0) << "nothing presented but the picture";
  const std::vector<std::string> expected = {"1x - no_keys.Replay - Pelmarrow", "4x - no_keys.Replay - Pelmarrow",
                                             "PAUSED at frame 49 of 3599 - 4x - no_keys.Replay - Pelmarrow"};
  EXPECT_EQ(captions, expected);
}

}  // namespace
}  // namespace pm
