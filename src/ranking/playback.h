#pragma once
// Playing back the game held in the record, frame for frame.
#include <cstdint>
#include <memory>

#include "game/frame_loop.h"

namespace pm {

class Session;

// The start of playback: the live set-up with the board filled from the record.
void StartReplay(Session& s, uint32_t seed);
// Playback's F11: the recorded action of the frame, then KeyClear.
void TakeRecordedAction(Session& s);

// The frames' driver of playback: recorded actions and colours.
std::unique_ptr<FrameDriver> MakeReplayDriver(Session& s);

void ReplayMain(Session& s, const FrameOptions& options = {});

}  // namespace pm
