#pragma once
// A live game played on the headless platform with scripted keys or the test bot, for tests,
// benchmarks and recording golden replays.
#include <cstdint>
#include <functional>
#include <optional>

#include "game/game_loop.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_font.h"
#include "present/screen.h"
#include "support/bot_play.h"

namespace pm::testing {

// Taps arrows and holds Z for rotations in a fixed pseudo-random pattern: cursor moves,
// rotations, rotate mode without rotation, pauses. It rarely clears a line.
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
    if (r < 5) {
      w.PostKeyPress(t, arrows[next() % 4]);
      t += 60;
    } else if (r < 9) {
      w.PostKeyDown(t, kKeyZ);
      w.PostKeyPress(t + 60, arrows[next() % 4]);
      if (r == 8) w.PostKeyPress(t + 120, arrows[next() % 4]);
      w.PostKeyUp(t + 180, kKeyZ);
      t += 240;
    } else {
      t += 500 + next() % 2000;
    }
  }
}

struct PlayedGame {
  Record record;
  Scoring scoring;  // after the last frame, before the pending points are added
  Board board;
};

struct PlayOptions {
  std::function<void(HeadlessWindow&)> script = {};  // keys posted before the game
  std::optional<uint32_t> botSeed = {};              // the bot plays, with this seed
  int32_t botStopsAt = 0;                            // the bot rests once TimeLeft is down to this
  bool draw = false;
  std::function<void(const Session&)> onFrame = {};
  std::function<void(Session&)> beforeGame = {};  // with the session ready, before the first frame
  std::optional<uint64_t> seed = {};              // deals the game from this seed, not the start tick
  std::function<void(const Session&)> atEnd = {};  // the session at the end, its pending points added
};

// Plays one game starting at tick `start`, which seeds it unless the options give a seed.
inline PlayedGame Play(uint32_t start, const PlayOptions& o) {
  HeadlessPlatform platform(start, kClientWidth, kClientHeight, OpenWindowFont);
  Session s(platform);
  s.DoEvents();
  if (o.draw) s.CreateBackBuffer();
  if (o.script) o.script(platform.windowImpl);
  std::optional<Bot> bot;
  if (o.botSeed) bot.emplace(platform.windowImpl, platform.clockImpl, *o.botSeed);
  s.onFrame = [&](const Session& frame) {
    if (bot && frame.TimeLeft > o.botStopsAt) bot->Act(frame);
    if (bot && frame.TimeLeft == o.botStopsAt) bot->Rest();
    if (o.onFrame) o.onFrame(frame);
  };
  if (o.beforeGame) o.beforeGame(s);
  PlayedGame result;
  Main(
      s,
      [&](Session& done) {
        result.record = done.record;
        result.scoring = done.scoring;
        result.scoring.Score -= done.scoring.PendingScore;
        result.board = done.board;
        if (o.atEnd) o.atEnd(done);
      },
      FrameOptions{.draw = o.draw, .pace = true}, o.seed);
  return result;
}

}  // namespace pm::testing
