#pragma once
// The frames of a game, shared by the live game and playback: they differ only in where the
// action, the refill colours and the rotate-mode lines come from.
#include "rules/block_supply.h"
#include "rules/line_check.h"

namespace pm {

class Session;

struct FrameOptions {
  bool draw = true;     // draw the playfield into the back buffer and present it
  bool pace = true;     // the 50 ms pacing wait with event processing
};

class FrameDriver {
 public:
  virtual ~FrameDriver() = default;
  // F11: at most one action.
  virtual void TakeAction(Session& s) = 0;
  // Whether F5 draws the rotate-mode lines this frame.
  virtual bool RotateModeShown(const Session& s) const = 0;
  virtual BlockSource& Blocks() = 0;
};

// Runs frames until TimeLeft drops below 1 (F1 to F18 each).
void RunFrames(Session& s, FrameDriver& driver, const FrameOptions& options);

// One frame's drawing and rules, F1 to F15; returns false when it was the last frame.
bool RunOneFrame(Session& s, FrameDriver& driver, const FrameOptions& options);

// F18: at least one pass of event processing and a 10 ms sleep, until 50 ms have passed
// since the deadline; then the deadline moves on by 50 ms.
void PacingWait(Session& s);

// Sounds and announces the clears of one line check (log line, popup).
void AnnounceClears(Session& s, const ClearList& clears);

}  // namespace pm
