/*
 * Plays the game held in s.record by giving the frame loop a driver that takes actions and block
 * colours from the record instead of from a player. StartReplay has to run first, because it sets
 * both reading positions: TimeLeft indexes the action codes and BlockCount the colours. Recorded
 * rotations go through the ordinary rules, so the board and score are worked out anew.
 */
#include "ranking/playback.h"

#include "game/keyboard.h"
#include "game/session.h"
#include "present/popups.h"
#include "present/sprites.h"
#include "rules/block_supply.h"

namespace pm {

void StartReplay(Session& s, uint32_t seed) {
  s.random.Seed(seed);  // feeds only the frame colour's bounces
  CreateBlockSprites(s.dev.BoxSurface, s.CellSize);
  s.TimeLeft = kGameFrames;
  s.scoring.Score = 0;
  s.frameDeadline = s.platform.clock().GetTickCount();
  ClearPopups(s.popups);
  s.scoring.PendingScore = 0;
  s.log.Clear();
  s.record.BlockCount = 0;
  // The record holds the first 64 colours column by column, as FillBoard appends them, so x must
  // stay the outer loop. BlockCount ends at 64, where RecordedBlocks goes on reading for the
  // refills.
  for (int x = 0; x < kBoardSize; ++x) {
    for (int y = 0; y < kBoardSize; ++y) s.board.Map(x, y) = s.record.ReadBlock();
  }
  s.frameColour.Reset();
  s.cursorColumn = 0;
  s.cursorRow = 0;
}

namespace {

uint8_t RecordedCode(const Session& s) {
  // TimeLeft starts at 3600, the last index of ReplayData; a value outside 0..3600 counts as a
  // frame without an action.
  if (s.TimeLeft < 0 || s.TimeLeft >= kReplayEntries) return kActionNone;
  return s.record.ReplayData[static_cast<size_t>(s.TimeLeft)];
}

void Step(Session& s, int16_t& coordinate, int16_t delta) {
  coordinate = static_cast<int16_t>(coordinate + delta);
  // The cursor wraps round: a step left from column 0 gives -1 and then 7.
  if (coordinate < 0) coordinate = 7;
  if (coordinate > 7) coordinate = 0;
  s.dev.SoundMove->Play();
}

void Rotated(Session& s) {
  s.dev.SoundRotate->SetCurrentPosition(0);
  s.dev.SoundRotate->Play();
}

}  // namespace

void TakeRecordedAction(Session& s) {
  const uint8_t c = RecordedCode(s);
  if (c != kActionRotateMode) {
    if (c == kActionLeft) Step(s, s.cursorColumn, -1);
    if (c == kActionRight) Step(s, s.cursorColumn, +1);
    if (c == kActionUp) Step(s, s.cursorRow, -1);
    if (c == kActionDown) Step(s, s.cursorRow, +1);
  }
  switch (c) {
    case kActionRotateRowLeft: RotateRowLeft(s.board, s.cursorRow, s.scoring.Score); Rotated(s); break;
    case kActionRotateRowRight: RotateRowRight(s.board, s.cursorRow, s.scoring.Score); Rotated(s); break;
    case kActionRotateColumnUp: RotateColumnUp(s.board, s.cursorColumn, s.scoring.Score); Rotated(s); break;
    case kActionRotateColumnDown: RotateColumnDown(s.board, s.cursorColumn, s.scoring.Score); Rotated(s); break;
    default: break;  // nothing, rotate mode, or a code no game records
  }
  // The viewer only watches: whatever was pressed is dropped every frame.
  KeyClear(s.keys);
}

namespace {

class ReplayDriver final : public FrameDriver {
 public:
  explicit ReplayDriver(Session& s) : blocks_(s.record) {}
  void TakeAction(Session& s) override { TakeRecordedAction(s); }
  bool RotateModeShown(const Session& s) const override { return RecordedCode(s) == kActionRotateMode; }
  BlockSource& Blocks() override { return blocks_; }

 private:
  RecordedBlocks blocks_;
};

}  // namespace

std::unique_ptr<FrameDriver> MakeReplayDriver(Session& s) { return std::make_unique<ReplayDriver>(s); }

void ReplayMain(Session& s, const FrameOptions& options) {
  StartReplay(s, s.platform.clock().GetTickCount());
  // The temporary driver lives until the end of the full expression, so it outlasts RunFrames.
  RunFrames(s, *MakeReplayDriver(s), options);
}

}  // namespace pm
