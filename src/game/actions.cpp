/*
 * Applies a cursor step or a line rotation to the session and starts its sound.
 */
#include "game/actions.h"

#include "game/session.h"

namespace pm {

void MoveCursor(Session& s, int16_t& coordinate, int16_t delta) {
  coordinate = static_cast<int16_t>(coordinate + delta);
  // A step of -1 from 0 lands on kBoardSize - 1.
  if (coordinate < 0) coordinate = kBoardSize - 1;
  if (coordinate > kBoardSize - 1) coordinate = 0;
  s.dev.SoundMove->Play();
}

void RotateLine(Session& s, Rotation rotation, int16_t line) {
  rotation(s.board, line, s.scoring.Score);
  PlayFromStart(*s.dev.SoundRotate);
}

}  // namespace pm
