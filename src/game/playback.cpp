/*
 * Replays a recorded game by standing in for the player and the block supply. One driver goes to
 * StartGame and then to RunFrames: it fills the board from the recorded colours, turns the code
 * stored for the current TimeLeft into a move or rotation, and offers the same record as block
 * source.
 */
#include "game/playback.h"

#include "game/actions.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "rules/block_supply.h"
#include "rules/rotations.h"

namespace pm {

namespace {

uint8_t RecordedCode(const Session& s) {
  // A time outside the record counts as no action, which keeps the index below within 0 to
  // kReplayEntries - 1.
  if (s.TimeLeft < 0 || s.TimeLeft >= kReplayEntries) return kActionNone;
  return s.record.ReplayData[static_cast<size_t>(s.TimeLeft)];
}

}  // namespace

void TakeRecordedAction(Session& s) {
  const uint8_t c = RecordedCode(s);
  if (c != kActionRotateMode) {
    if (c == kActionLeft) MoveCursor(s, s.cursorColumn, -1);
    if (c == kActionRight) MoveCursor(s, s.cursorColumn, +1);
    if (c == kActionUp) MoveCursor(s, s.cursorRow, -1);
    if (c == kActionDown) MoveCursor(s, s.cursorRow, +1);
  }
  switch (c) {
    // Rotations take their line from the cursor, so the recorded moves must all have been applied
    // first: one move missed and a later rotation turns another line.
    case kActionRotateRowLeft: RotateLine(s, RotateRowLeft, s.cursorRow); break;
    case kActionRotateRowRight: RotateLine(s, RotateRowRight, s.cursorRow); break;
    case kActionRotateColumnUp: RotateLine(s, RotateColumnUp, s.cursorColumn); break;
    case kActionRotateColumnDown: RotateLine(s, RotateColumnDown, s.cursorColumn); break;
    default: break;  // nothing, rotate mode, or a code no game records
  }
  // The viewer only watches: whatever was pressed is dropped every frame.
  KeyClear(s.keys);
}

namespace {

class ReplayDriver final : public FrameDriver {
 public:
  explicit ReplayDriver(Session& s) : blocks_(s.record) {}
  // The board the game started with: the first 64 recorded colours, in the order of the fill.
  void StartBoard(Session& s) override {
    s.record.BlockCount = 0;
    for (int x = 0; x < kBoardSize; ++x) {
      // y runs fastest: the second colour goes to Map(0, 1), the ninth to Map(1, 0).
      for (int y = 0; y < kBoardSize; ++y) s.board.Map(x, y) = s.record.ReadBlock();
    }
  }
  void TakeAction(Session& s) override { TakeRecordedAction(s); }
  bool RotateModeShown(const Session& s) const override { return RecordedCode(s) == kActionRotateMode; }
  BlockSource& Blocks() override { return blocks_; }

 private:
  RecordedBlocks blocks_;
};

}  // namespace

std::unique_ptr<FrameDriver> MakeReplayDriver(Session& s) { return std::make_unique<ReplayDriver>(s); }

void ReplayMain(Session& s, const FrameOptions& options) {
  const std::unique_ptr<FrameDriver> driver = MakeReplayDriver(s);
  StartGame(s, s.platform.clock().GetTickCount(), *driver);
  RunFrames(s, *driver, options);
}

}  // namespace pm
