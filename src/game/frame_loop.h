#pragma once
// The frames of a game, shared by the live game and playback: they differ only in where the
// starting board, the action, the refill colours and the rotate-mode lines come from.
#include <cstdint>
#include <functional>

#include "rules/block_supply.h"
#include "rules/line_check.h"

namespace pm {

class Session;

struct FrameOptions {
  bool draw = true;     // draw the playfield into the back buffer and present it
  bool pace = true;     // the 50 ms pacing wait with event processing
  // With pace on, the wait between frames in place of PacingWait; the frames stop when it
  // returns false.
  std::function<bool(Session&)> wait = {};
};

class FrameDriver {
 public:
  virtual ~FrameDriver() = default;
  // Fills the starting board and readies the record for the frames to come.
  virtual void StartBoard(Session& s) = 0;
  // The frame's action: at most one cursor move or rotation.
  virtual void TakeAction(Session& s) = 0;
  // Whether this frame draws the rotate-mode lines beside the cursor.
  virtual bool RotateModeShown(const Session& s) const = 0;
  virtual BlockSource& Blocks() = 0;
};

// The start of a game or of its playback: seeds the random source, makes the block sprites
// anew, sets the time, the score, the popups, the log and the frame colour, lets the driver
// fill the board, and puts the cursor at the top left. The frame clock starts now. A game
// seeded from the clock gives its 32-bit tick; any 64-bit seed deals a game of its own.
void StartGame(Session& s, uint64_t seed, FrameDriver& driver);

// Runs frames, each presented and paced, until TimeLeft drops below 1 (the last frame is
// computed but not shown) or the options' wait says to stop.
void RunFrames(Session& s, FrameDriver& driver, const FrameOptions& options);

// One frame's drawing and rules; returns false when it was the last frame.
bool RunOneFrame(Session& s, FrameDriver& driver, const FrameOptions& options);

// The wait at the end of a frame: the session's idle hook once, told the time until the next
// frame is due (50 ms after the deadline); then every event as it comes, at least one look at
// them, until that tick; then the deadline moves on by 50 ms. A frame already late waits
// 10 ms, as a frame that catches up is still shown.
void PacingWait(Session& s);

// Sounds and announces the clears of one line check (log line, popup).
void AnnounceClears(Session& s, const ClearList& clears);

}  // namespace pm
