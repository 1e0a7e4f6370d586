// The frame's action: at most one cursor move or rotation, and its recorded code.
#include <gtest/gtest.h>

#include "game/game_loop.h"
#include "support/headless_game.h"

namespace pm {
namespace {

// The keys and cursor a frame starts with, then what must come out of it. The keys are press
// counts in KeyState order, and scoreDelta is added to a starting score of 10.
struct InputCase {
  const char* name;
  std::array<int16_t, 5> keys;  // Left, Right, Up, Down, Z
  int16_t column, row;
  uint8_t code;
  int16_t columnAfter, rowAfter;
  int32_t scoreDelta;
};
// gtest prints parameters through this, so a failing case shows its name instead of raw bytes.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }


class Input : public ::testing::TestWithParam<InputCase> {};

TEST_P(Input, TakesOneActionAndRecordsIt) {
  const InputCase& c = GetParam();
  testing::HeadlessGame g;
  Session& s = g.session;
  StartGame(s, 7, *MakeLiveDriver(s));
  // Above zero, so that the one point a rotation costs can show: 10 becomes 9.
  s.scoring.Score = 10;
  s.keys.KeyState = c.keys;
  s.cursorColumn = c.column;
  s.cursorRow = c.row;
  const Board before = s.board;

  TakeInput(s);

  // The record is indexed by the time left, so the first frame of a game lands at 3600.
  EXPECT_EQ(s.record.ReplayData[3600], c.code);
  EXPECT_EQ(s.cursorColumn, c.columnAfter);
  EXPECT_EQ(s.cursorRow, c.rowAfter);
  EXPECT_EQ(s.scoring.Score, 10 + c.scoreDelta);
  EXPECT_EQ(s.keys.KeyState[kLeft] + s.keys.KeyState[kRight] + s.keys.KeyState[kUp] + s.keys.KeyState[kDown],
            c.code == 0 || c.code == 10 ? c.keys[0] + c.keys[1] + c.keys[2] + c.keys[3] : 0)
      << "an action clears every counter, so the other presses are lost";
  EXPECT_EQ(s.keys.KeyState[kZ], c.keys[4]);
  // Turning a line of equal cells would change nothing, so this needs seed 7 to deal mixed colours
  // in row 2 and column 2.
  EXPECT_EQ(s.board != before, c.code >= 5 && c.code <= 8) << "only rotations touch the board";
}

// Left wins over Up, and with Z held over Down. A move code plus 4 is the rotation the same way:
// Left is 1, Z with Left is 5. The cursor runs from 0 to 7 on both axes and wraps, so Left from
// column 0 gives 7.
INSTANTIATE_TEST_SUITE_P(
    Frames, Input,
    ::testing::Values(InputCase{"Nothing", {0, 0, 0, 0, 0}, 3, 3, 0, 3, 3, 0},
                      InputCase{"LeftAndUpLosesUp", {1, 0, 1, 0, 0}, 3, 3, 1, 2, 3, 0},
                      InputCase{"ThreeLeftsMakeOneMove", {3, 0, 0, 0, 0}, 3, 3, 1, 2, 3, 0},
                      InputCase{"LeftWraps", {1, 0, 0, 0, 0}, 0, 4, 1, 7, 4, 0},
                      InputCase{"RightWraps", {0, 1, 0, 0, 0}, 7, 4, 2, 0, 4, 0},
                      InputCase{"UpWraps", {0, 0, 1, 0, 0}, 4, 0, 3, 4, 7, 0},
                      InputCase{"DownWraps", {0, 0, 0, 1, 0}, 4, 7, 4, 4, 0, 0},
                      InputCase{"ZAlone", {0, 0, 0, 0, 1}, 2, 2, 10, 2, 2, 0},
                      InputCase{"ZWithLeftAndDownRotatesRowLeft", {1, 0, 0, 1, 1}, 2, 2, 5, 2, 2, -1},
                      InputCase{"ZWithRight", {0, 1, 0, 0, 1}, 2, 2, 6, 2, 2, -1},
                      InputCase{"ZWithUp", {0, 0, 1, 0, 1}, 2, 2, 7, 2, 2, -1},
                      InputCase{"ZWithDown", {0, 0, 0, 1, 1}, 2, 2, 8, 2, 2, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Input, RotationSoundRestartsAndMoveSoundJustPlays) {
  testing::HeadlessGame g;
  Session& s = g.session;
  auto rotate = std::make_unique<SilentSound>();
  auto move = std::make_unique<SilentSound>();
  // The session takes over both sounds below, so raw pointers are kept to read their counts.
  SilentSound* r = rotate.get();
  SilentSound* m = move.get();
  s.dev.SoundRotate = std::move(rotate);
  s.dev.SoundMove = std::move(move);
  StartGame(s, 1, *MakeLiveDriver(s));
  s.keys.KeyState = {0, 0, 0, 1, 1};
  TakeInput(s);
  s.keys.KeyState = {0, 1, 0, 0, 0};
  TakeInput(s);
  EXPECT_EQ(r->plays, 1);
  EXPECT_EQ(r->rewinds, 1);
  EXPECT_EQ(m->plays, 1);
  EXPECT_EQ(m->rewinds, 0);
}

TEST(Input, RotationAtScoreZeroStaysAtZero) {
  testing::HeadlessGame g;
  Session& s = g.session;
  StartGame(s, 1, *MakeLiveDriver(s));
  // Z with Left would cost a point, but the score stops at 0; the rotation is still recorded, as
  // code 5.
  s.keys.KeyState = {1, 0, 0, 0, 1};
  TakeInput(s);
  EXPECT_EQ(s.scoring.Score, 0);
  EXPECT_EQ(s.record.ReplayData[3600], 5);
}

}  // namespace
}  // namespace pm
