#pragma once
// A live game played on the headless platform with scripted keys, for tests, benchmarks and
// recording golden replays.
#include <cstdint>
#include <functional>
#include <vector>

#include "game/game_loop.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/headless/headless_platform.h"

namespace pm::testing {

// Taps arrows and holds Z for rotations, in a fixed pattern driven by a small generator, so
// that a game has cursor moves, rotations, clears and idle stretches.
inline void ScriptBusyPlay(HeadlessWindow& w, uint32_t seed, uint32_t from = 100, uint32_t until = 178000) {
  uint32_t x = seed * 2654435761u + 1;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  const int16_t arrows[] = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown};
  for (uint32_t t = from; t < until;) {
    const uint32_t r = next() % 10;
    if (r < 5) {  // a cursor move
      w.PostKeyPress(t, arrows[next() % 4]);
      t += 60;
    } else if (r < 9) {  // one or two rotations in one hold of Z
      w.PostKeyDown(t, kKeyZ);
      w.PostKeyPress(t + 60, arrows[next() % 4]);
      if (r == 8) w.PostKeyPress(t + 120, arrows[next() % 4]);
      w.PostKeyUp(t + 180, kKeyZ);
      t += 240;
    } else {  // a pause
      t += 500 + next() % 2000;
    }
  }
}

struct PlayedGame {
  Record record;
  Scoring scoring;  // before the pending points are added
  Board board;
};

// Plays one game starting at tick `start` (which seeds it), with script posting the keys.
inline PlayedGame PlayScripted(uint32_t start, const std::function<void(HeadlessWindow&)>& script, bool draw = false,
                               const std::function<void(const Session&)>& onFrame = {}) {
  HeadlessPlatform platform(start);
  Session s(platform);
  s.DoEvents();
  if (draw) s.CreateBackBuffer();
  if (script) script(platform.windowImpl);
  s.onFrame = onFrame;
  PlayedGame result;
  Main(s, [&](Session& done) {
    result.record = done.record;
    result.scoring = done.scoring;
    result.scoring.Score -= done.scoring.PendingScore;
    result.board = done.board;
  }, FrameOptions{.draw = draw, .pace = true});
  return result;
}

}  // namespace pm::testing
