#pragma once
// Playing back the game held in the record, frame for frame.
#include <memory>

#include "game/frame_loop.h"

namespace pm {

class Session;

// Playback's action of a frame: the recorded action, then the keys are dropped.
void TakeRecordedAction(Session& s);

// The frames' driver of playback: the board, the actions and the colours from the record.
std::unique_ptr<FrameDriver> MakeReplayDriver(Session& s);

// Plays the record back, seeded from the clock (which only moves the frame colour); adds no
// pending points.
void ReplayMain(Session& s, const FrameOptions& options = {});

}  // namespace pm
