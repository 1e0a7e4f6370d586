#pragma once
// Main: one live game, from its set-up to its last frame and the final points.
#include <functional>
#include <memory>

#include "game/frame_loop.h"

namespace pm {

class Session;

// S1 to S11 of a live game; seed is the random seed (the clock in the real game).
void StartGame(Session& s, uint32_t seed);
// F11 of a live game: turns the key state into at most one action and records its code.
void TakeInput(Session& s);

// The frames' driver of a live game: keys, chosen colours, the Z flag's lines.
std::unique_ptr<FrameDriver> MakeLiveDriver(Session& s);

// Plays one game, adds the pending points (E1), then calls gameOver (name entry).
void Main(Session& s, const std::function<void(Session&)>& gameOver, const FrameOptions& options = {});

}  // namespace pm
