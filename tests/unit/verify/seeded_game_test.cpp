// A live game dealt again from its seed and its actions gives the live game's replay and end
// state; another seed or other actions give another game.
#include "verify/seeded_game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session.h"
#include "support/scripted_play.h"
#include "verify/replay_check.h"

namespace pm {
namespace {

// What two games are compared by: the record and the end state as JSON text, both copied while the
// session still exists.
struct Outcome {
  Record record;
  std::string endState;
};

// Plays with a copy of the case's options, in which the seed and the atEnd callback are replaced;
// whatever the case set for these two is not used.
Outcome Live(uint64_t seed, const testing::PlayOptions& how) {
  Outcome live;
  testing::PlayOptions o = how;
  o.seed = seed;
  o.atEnd = [&](const Session& s) {
    live.record = s.record;
    live.endState = EndStateJson("game", s, {});
  };
  testing::Play(1234, o);  // the start tick must not matter: the seed deals the game
  return live;
}

// If the game is refused, the callback does not fill the outcome; the expectation fails with the
// error text and an empty outcome is returned.
Outcome Dealt(const SeededGame& game) {
  Outcome dealt;
  std::string error;
  EXPECT_TRUE(PlaySeededGame(
      game,
      [&](const Session& s) {
        dealt.record = s.record;
        dealt.endState = EndStateJson("game", s, {});
      },
      error))
      << error;
  return dealt;
}

// Looks at these three fields only; a difference elsewhere in the record does not count.
bool SameRecord(const Record& a, const Record& b) {
  return a.ReplayData == b.ReplayData && a.BlockSeq == b.BlockSeq && a.BlockCount == b.BlockCount;
}

struct LiveCase {
  const char* name;
  uint64_t seed;
  testing::PlayOptions how;
};

TEST(SeededGame, DealsTheLiveGamesReplayAndEndState) {
  // The seed 1ULL << 32 has only zeros in its lower 32 bits, so a dealer that cut seeds to 32 bits
  // would deal it as seed 0.
  const LiveCase cases[] = {
      // The bot clears lines, so combos, pending points and popups are part of the end state.
      {"bot, a seed past 32 bits", 0x9E3779B97F4A7C15ULL, {.botSeed = 5}},
      {"busy keys, rotations and rotate mode",
       7,
       {.script = [](HeadlessWindow& w) { testing::ScriptBusyPlay(w, 3); }}},
      {"no keys at all", 1ULL << 32, {}},
  };
  for (const LiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome live = Live(c.seed, c.how);
    // Only the seed and the actions read back from the live record go into the second game.
    const Outcome dealt = Dealt(SeededGame{c.seed, FrameActions(live.record)});
    EXPECT_TRUE(SameRecord(dealt.record, live.record));
    EXPECT_EQ(dealt.endState, live.endState);
  }
}

TEST(SeededGame, AnotherSeedOrOtherActionsGiveAnotherGame) {
  constexpr uint64_t kSeed = 0x0123456789ABCDEFULL;
  const Outcome live = Live(kSeed, {.botSeed = 9});
  const std::vector<uint8_t> actions = FrameActions(live.record);
  ASSERT_GT(live.record.BlockCount, 64) << "the bot's game refills cells";

  std::vector<uint8_t> oneChanged = actions;
  // Changes just the first move to the left. If the bot had made none, the list would stay as it
  // was and the case below would fail.
  for (uint8_t& a : oneChanged) {
    if (a == kActionLeft) {
      a = kActionRotateRowLeft;
      break;
    }
  }
  // Half of the 3600 frames. A list shorter than the game is accepted, as Dealt expects success
  // for it too.
  const std::vector<uint8_t> shorter(actions.begin(), actions.begin() + 1800);
  struct Wrong {
    const char* name;
    SeededGame game;
  } const wrongs[] = {
      {"the seed one higher", {kSeed + 1, actions}},
      {"the seed's upper half changed", {kSeed ^ (1ULL << 63), actions}},
      {"one move made a rotation", {kSeed, oneChanged}},
      {"the second half of the game missing", {kSeed, shorter}},
  };
  for (const Wrong& w : wrongs) {
    SCOPED_TRACE(w.name);
    const Outcome dealt = Dealt(w.game);
    EXPECT_FALSE(SameRecord(dealt.record, live.record));
    EXPECT_NE(dealt.endState, live.endState);
  }
}

TEST(SeededGame, RefusesActionsNoGameCouldHave) {
  // Frames are counted from 1 in the messages: the 9 is the third action, so the text names frame
  // 3. The longest list is one action over kGameFrames.
  struct Bad {
    const char* name;
    std::vector<uint8_t> actions;
    const char* says;
  } const bads[] = {
      {"more actions than frames", std::vector<uint8_t>(kGameFrames + 1), "3601 actions"},
      {"a code between the rotations and rotate mode", {kActionNone, kActionLeft, 9}, "frame 3 has the action code 9"},
      {"a code past rotate mode", {11}, "frame 1 has the action code 11"},
  };
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.name);
    std::string error;
    bool called = false;
    // A refusal must come without a call to the callback, so the caller never gets a session from
    // a refused game.
    EXPECT_FALSE(PlaySeededGame(SeededGame{1, b.actions}, [&](const Session&) { called = true; }, error));
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
    EXPECT_FALSE(called);
  }
}

}  // namespace
}  // namespace pm
