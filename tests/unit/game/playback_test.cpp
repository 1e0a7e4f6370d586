// Playback of a recorded game repeats it frame for frame.
#include "game/playback.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/headless_game.h"
#include "support/scripted_play.h"

namespace pm {
namespace {

// Everything playback must reproduce of one frame, folded into one number.
uint64_t Digest(const Session& s) {
  uint64_t h = 1469598103934665603ull;
  // Xor and then multiply, in the manner of FNV-1a, so the order of the values counts as well as
  // the values. The arithmetic is unsigned, so overflow wraps and negative inputs are well
  // defined.
  const auto mix = [&h](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull; };
  for (int16_t c : s.board.cells) mix(c);
  mix(s.scoring.Score);
  mix(s.scoring.PendingScore);
  mix(s.scoring.Combo);
  mix(s.cursorColumn);
  mix(s.cursorRow);
  mix(s.TimeLeft);
  mix(s.log.MsgIndex);
  for (const std::string& line : s.log.MsgLog)
    for (char c : line) mix(c);
  for (const PopupText& p : s.popups) {
    mix(p.Active);
    // Only the flag of an inactive popup counts; text or a position left over in an unused slot
    // must not make two equal frames differ.
    if (!p.Active) continue;
    mix(p.X);
    mix(p.Y);
    mix(p.Age);
    for (char c : p.Text) mix(c);
  }
  return h;
}

// A scripted game is played live with a digest taken after each frame, then its record is played
// in a fresh session and digested the same way. Comparing frame by frame names the first one that
// drifts, which a comparison of final scores could not.
TEST(Playback, RepeatsARecordedGameFrameForFrame) {
  std::vector<uint64_t> live;
  const testing::PlayedGame game =
      testing::Play(31, testing::PlayOptions{.botSeed = 31, .onFrame = [&](const Session& s) { live.push_back(Digest(s)); }});
  ASSERT_GT(game.scoring.Score + game.scoring.PendingScore, 0) << "the script should score";

  testing::HeadlessGame g(999);  // another clock, so another frame colour: it must not matter
  // A separate copy, so that the session's record can be compared with it after playback.
  const Record loaded = game.record;
  g.session.record = loaded;
  // Keys pressed while watching change nothing.
  g.window().PostKeyPress(3000, kKeyLeft);
  // Z is down from 5000 to 5300 and Up falls inside that span, which in a live game would ask for
  // a rotation.
  g.window().PostKeyDown(5000, kKeyZ);
  g.window().PostKeyPress(5100, kKeyUp);
  g.window().PostKeyUp(5300, kKeyZ);
  std::vector<uint64_t> replayed;
  g.session.onFrame = [&](const Session& s) { replayed.push_back(Digest(s)); };
  ReplayMain(g.session);

  // Checked before the loop, which indexes both lists by the live length.
  ASSERT_EQ(replayed.size(), live.size());
  for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(replayed[i], live[i]) << "frame " << i + 1;
  EXPECT_EQ(g.session.scoring.Score, game.scoring.Score) << "playback adds no pending points";
  EXPECT_EQ(g.session.record.ReplayData, loaded.ReplayData) << "the record is unchanged";
  EXPECT_EQ(g.session.record.BlockSeq, loaded.BlockSeq);
  EXPECT_EQ(g.session.record.BlockCount, game.record.BlockCount) << "it took every recorded colour";
}

// A recorded code and its outcome for a cursor that starts at (3, 3).
struct CodeCase {
  uint8_t code;
  int16_t column, row;
  bool rotated;
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << "code " << int{c.code}; }


class RecordedCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(RecordedCode, DoesWhatTheGameDid) {
  testing::HeadlessGame g;
  Session& s = g.session;
  // Gives 1, 4, 7, 3, 6, 2, 5, 1 and so on. Neighbours differ, and so do entries eight apart (24 %
  // 7 = 3), so turning a row or a column of the board is sure to change it.
  for (int i = 0; i < 64; ++i) s.record.BlockSeq[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + (i * 3) % 7);
  StartGame(s, 0, *MakeReplayDriver(s));
  s.cursorColumn = 3;
  s.cursorRow = 3;
  s.scoring.Score = 5;
  s.record.ReplayData[3600] = GetParam().code;
  // Live, Left with Z would rotate the row as code 5. The recorded code has to win over these
  // keys, even when it is 0.
  s.keys.KeyState = {2, 0, 1, 0, 1};
  const Board before = s.board;
  TakeRecordedAction(s);
  EXPECT_EQ(s.cursorColumn, GetParam().column);
  EXPECT_EQ(s.cursorRow, GetParam().row);
  EXPECT_EQ(s.board != before, GetParam().rotated);
  EXPECT_EQ(s.scoring.Score, GetParam().rotated ? 4 : 5);
  EXPECT_EQ(s.keys.KeyState, (std::array<int16_t, 5>{0, 0, 0, 0, 1})) << "arrows dropped, Z kept";
}

// Codes 1 to 4 move the cursor and 5 to 8 rotate at a cost of one point. The others listed, 9, 11
// and 15 among them, leave cursor, board and score alone but still drop the arrows.
INSTANTIATE_TEST_SUITE_P(Codes, RecordedCode,
                         ::testing::Values(CodeCase{0, 3, 3, false}, CodeCase{1, 2, 3, false}, CodeCase{2, 4, 3, false},
                                           CodeCase{3, 3, 2, false}, CodeCase{4, 3, 4, false}, CodeCase{5, 3, 3, true},
                                           CodeCase{6, 3, 3, true}, CodeCase{7, 3, 3, true}, CodeCase{8, 3, 3, true},
                                           CodeCase{9, 3, 3, false}, CodeCase{10, 3, 3, false},
                                           CodeCase{11, 3, 3, false}, CodeCase{15, 3, 3, false}));

TEST(Playback, RotateModeLinesFollowCodeTenNotTheZKey) {
  // Frame 1 is recorded as rotate mode, frame 2 as a rotation: only frame 1 shows the lines.
  testing::HeadlessGame g;
  Session& s = g.session;
  for (int i = 0; i < 64; ++i) s.record.BlockSeq[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 7);
  s.record.ReplayData[3600] = kActionRotateMode;
  s.record.ReplayData[3599] = kActionRotateColumnUp;
  std::vector<Surface> pictures;
  s.onFrame = [&](const Session& done) {
    // The hook runs after the time has been counted down, so the first two frames arrive with 3599
    // and 3598 left.
    if (done.TimeLeft >= 3598) pictures.push_back(done.dev.BackBuffer);
  };
  g.window().PostKeyDown(0, kKeyZ);  // held all along: playback ignores it
  ReplayMain(s);
  ASSERT_EQ(pictures.size(), 2u);
  // Cursor at (0, 0) with c = 30: its lines at x = 45 and y = 105, the rotate-mode lines 2 px
  // off in the frame colour, which shows inside the board frame at (5, 65).
  for (int f = 0; f < 2; ++f) {
    // The frame colour depends on the clock, so it is read from the same picture at (5, 65)
    // instead of being fixed here. Points 2 px right of x = 45 and 2 px below y = 105 match it
    // only in frame 1.
    const Surface& p = pictures[static_cast<size_t>(f)];
    EXPECT_EQ(p.Pixel(45, 100), kWhite);
    EXPECT_EQ(p.Pixel(47, 100) == p.Pixel(5, 65), f == 0) << "frame " << f + 1;
    EXPECT_EQ(p.Pixel(40, 107) == p.Pixel(5, 65), f == 0) << "frame " << f + 1;
  }
}

}  // namespace
}  // namespace pm
