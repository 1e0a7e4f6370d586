/*
 * Runs a live game by feeding the shared frame loop from the keyboard. Each frame hands control to
 * the driver, whose TakeInput turns the key state into a cursor move or rotation and records its
 * code under the current TimeLeft. Keys, record, board and cursor are all shared through the
 * session.
 */
#include "game/game_loop.h"

#include "game/actions.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "rules/block_supply.h"
#include "rules/rotations.h"

namespace pm {

namespace {

// A cursor move: record, clear the keys, step.
void Move(Session& s, ActionCode code, int16_t& coordinate, int16_t delta) {
  s.record.AddReplay(s.TimeLeft, code);
  KeyClear(s.keys);
  MoveCursor(s, coordinate, delta);
}

void Rotate(Session& s, ActionCode code, Rotation rotation, int16_t line) {
  RotateLine(s, rotation, line);
  KeyClear(s.keys);
  s.record.AddReplay(s.TimeLeft, code);
}

}  // namespace

void TakeInput(Session& s) {
  const auto& k = s.keys.KeyState;  // read afresh by every test: a KeyClear empties it
  if (k[kZ] > 0) {
    s.record.AddReplay(s.TimeLeft, kActionRotateMode);
  } else {
    // The KeyClear inside Move zeroes all four arrows, so with left and up both down only left
    // acts.
    if (k[kLeft] > 0) Move(s, kActionLeft, s.cursorColumn, -1);
    if (k[kRight] > 0) Move(s, kActionRight, s.cursorColumn, +1);
    if (k[kUp] > 0) Move(s, kActionUp, s.cursorRow, -1);
    if (k[kDown] > 0) Move(s, kActionDown, s.cursorRow, +1);
  }
  // KeyClear keeps the Z flag but empties the arrows, so the first rotation stops the tests after
  // it.
  if (k[kZ] > 0 && k[kLeft] > 0) Rotate(s, kActionRotateRowLeft, RotateRowLeft, s.cursorRow);
  if (k[kZ] > 0 && k[kRight] > 0) Rotate(s, kActionRotateRowRight, RotateRowRight, s.cursorRow);
  if (k[kZ] > 0 && k[kUp] > 0) Rotate(s, kActionRotateColumnUp, RotateColumnUp, s.cursorColumn);
  if (k[kZ] > 0 && k[kDown] > 0) Rotate(s, kActionRotateColumnDown, RotateColumnDown, s.cursorColumn);
}

namespace {

class LiveDriver final : public FrameDriver {
 public:
  explicit LiveDriver(Session& s) : blocks_(s.random, s.record) {}
  void StartBoard(Session& s) override {
    s.record.BlockCount = 0;
    FillBoard(s.board, s.record, s.random);
    // Wipes the codes of an earlier game before the first frame records its own.
    s.record.ReplayData.fill(0);
  }
  void TakeAction(Session& s) override { TakeInput(s); }
  bool RotateModeShown(const Session& s) const override { return s.keys.KeyState[kZ] == 1; }
  BlockSource& Blocks() override { return blocks_; }

 private:
  ChosenBlocks blocks_;
};

}  // namespace

std::unique_ptr<FrameDriver> MakeLiveDriver(Session& s) { return std::make_unique<LiveDriver>(s); }

void Main(Session& s, const std::function<void(Session&)>& gameOver, const FrameOptions& options,
          std::optional<uint64_t> seed) {
  const std::unique_ptr<FrameDriver> driver = MakeLiveDriver(s);
  // A given seed of 0 is used as it is; only an absent one falls back to the clock.
  StartGame(s, seed ? *seed : s.platform.clock().GetTickCount(), *driver);
  RunFrames(s, *driver, options);
  // Points still pending after the last frame are added before gameOver is called.
  s.scoring.Score += s.scoring.PendingScore;
  if (gameOver) gameOver(s);
}

}  // namespace pm
