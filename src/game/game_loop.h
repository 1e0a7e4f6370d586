#pragma once
// Main: one live game, from its set-up to its last frame and the final points.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "game/frame_loop.h"

namespace pm {

class Session;

// The live game's action of a frame: turns the key state into at most one action and records
// its code.
void TakeInput(Session& s);

// The frames' driver of a live game: a random board recorded as it is filled, the keys, the
// chosen colours, the Z flag's lines.
std::unique_ptr<FrameDriver> MakeLiveDriver(Session& s);

// Plays one game seeded from the clock, or from seed when one is given (a game that another
// program deals again from the same seed to check it), adds the pending points to the score,
// then calls gameOver (name entry).
void Main(Session& s, const std::function<void(Session&)>& gameOver, const FrameOptions& options = {},
          std::optional<uint64_t> seed = std::nullopt);

}  // namespace pm
