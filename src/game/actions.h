#pragma once
// The actions a frame can take, shared by the live game and playback.
#include <cstdint>

#include "rules/board.h"

namespace pm {

class Session;

// Moves a cursor coordinate by delta, wrapping around the board's edges, and sounds the move
// (without rewinding it: a move sound still playing goes on).
void MoveCursor(Session& s, int16_t& coordinate, int16_t delta);

using Rotation = void (*)(Board&, int16_t, int32_t&);
// Rotates the cursor's row or column (with its one-point cost) and sounds the rotation from
// its beginning.
void RotateLine(Session& s, Rotation rotation, int16_t line);

}  // namespace pm
