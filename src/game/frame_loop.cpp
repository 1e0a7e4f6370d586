#include "game/frame_loop.h"

#include "game/session.h"
#include "present/message_log.h"
#include "present/playfield.h"
#include "present/popups.h"
#include "present/screen.h"
#include "present/sprites.h"
#include "rules/cell_pass.h"
#include "rules/line_check.h"
#include "rules/score_transfer.h"

namespace pm {

void StartGame(Session& s, uint64_t seed, FrameDriver& driver) {
  s.random.Seed(seed);
  CreateBlockSprites(s.dev.BoxSurface, s.CellSize);
  s.TimeLeft = kGameFrames;
  s.scoring.Score = 0;
  s.scoring.PendingScore = 0;
  s.frameDeadline = s.platform.clock().GetTickCount();
  ClearPopups(s.popups);
  s.log.Clear();
  s.frameColour.Reset();
  driver.StartBoard(s);
  s.cursorColumn = 0;
  s.cursorRow = 0;
}

void AnnounceClears(Session& s, const ClearList& clears) {
  for (int i = 0; i < clears.count; ++i) {
    const LineClear& c = clears.items[static_cast<size_t>(i)];
    s.dev.SoundClear->Play();
    s.log.AddMes(LogLineText(c));
    AddPopup(s.popups, c, s.CellSize);
  }
}

bool RunOneFrame(Session& s, FrameDriver& driver, const FrameOptions& options) {
  Surface& back = s.dev.BackBuffer;
  const int16_t c = s.CellSize;
  const Colour frame = s.frameColour.ToColour();

  if (options.draw) {
    back.BltColorFill(InRect(0, 0, s.ScreenSize, s.ScreenSize), kBlack);
    DrawBoardFrame(back, c, frame);
    // Drawing the whole board before the countdown gives the same picture as drawing each
    // cell just before its own countdown: a refill writes only the cell being refilled.
    DrawCells(back, s.board, s.dev.BoxSurface, c);
  }
  const bool vanishingSeen = CellPass(s.board, driver.Blocks());
  ChainReset(s.scoring, vanishingSeen);
  if (options.draw) {
    DrawCursor(back, c, s.cursorColumn, s.cursorRow, driver.RotateModeShown(s), frame);
    DrawTimeBar(back, c, s.TimeLeft, frame);
    DrawScoreLine(back, s.scoring.Score, s.TimeLeft);
    DrawLog(back, s.log);
  }
  TransferScore(s.scoring);
  s.frameColour.Step(s.random);
  driver.TakeAction(s);
  --s.TimeLeft;
  s.CursorX = s.cursorColumn;
  s.CursorY = s.cursorRow;
  ClearList clears;
  CheckData(s.board, s.scoring, s.CursorX, s.CursorY, clears);
  AnnounceClears(s, clears);
  DrawScore(options.draw ? &back : nullptr, s.popups);
  if (s.onFrame) s.onFrame(s);
  return s.TimeLeft >= 1;
}

namespace {
constexpr uint32_t kLateWaitMs = 10;  // the pause that keeps late frames apart
}  // namespace

void PacingWait(Session& s) {
  const uint32_t due = s.frameDeadline + kFrameMs;
  const uint32_t now = s.platform.clock().GetTickCount();
  // A frame already late still waits a little, so that the frames that catch up are each
  // shown and the keys looked at between them; the deadlines stay where they were.
  const uint32_t until = TicksSince(now, due) >= 0 ? now + kLateWaitMs : due;
  // Work beside the game has the time until the next frame. The events are taken after it,
  // each as it comes, so a key pressed meanwhile still reaches the next frame, and the frame
  // comes when it is due: one blocking wait per event, none spent polling.
  s.RunIdle(until);
  s.WaitUntil(until);
  s.frameDeadline = due;
}

void RunFrames(Session& s, FrameDriver& driver, const FrameOptions& options) {
  while (RunOneFrame(s, driver, options)) {
    if (options.draw) s.Present();
    if (!options.pace) continue;
    if (!options.wait) {
      PacingWait(s);
    } else if (!options.wait(s)) {
      return;
    }
  }
}

}  // namespace pm
