// Speed of the frame and of replay checking; targets in the comments. Run:
//   build/bench/pelmarrow_bench
#include <benchmark/benchmark.h>

#include "game/frame_loop.h"
#include "game/game_loop.h"
#include "ranking/replay_check.h"
#include "support/headless_game.h"
#include "support/scripted_play.h"

namespace pm {
namespace {

const testing::PlayedGame& RecordedGame() {
  static const testing::PlayedGame game =
      testing::Play(77, testing::PlayOptions{.botSeed = 77});
  return game;
}

// One frame of a live game, with busy keys: at least 10,000 a second with all drawing.
void Frames(benchmark::State& state, bool draw) {
  testing::HeadlessGame g;
  Session& s = g.session;
  StartGame(s, 1);
  auto driver = MakeLiveDriver(s);
  const FrameOptions options{.draw = draw, .pace = false};
  int16_t n = 0;
  for (auto _ : state) {
    KeyDown(s.keys, static_cast<int16_t>(kKeyLeft + (n++ & 3)));
    if (!RunOneFrame(s, *driver, options)) {
      state.PauseTiming();
      StartGame(s, static_cast<uint32_t>(n));
      state.ResumeTiming();
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_FrameWithDrawing(benchmark::State& state) { Frames(state, true); }
void BM_FrameRulesOnly(benchmark::State& state) { Frames(state, false); }  // target 1,000,000/s
BENCHMARK(BM_FrameWithDrawing);
BENCHMARK(BM_FrameRulesOnly);

// Checking one replay, rules only: under 5 ms.
void BM_CheckReplay(benchmark::State& state) {
  const Record& record = RecordedGame().record;
  for (auto _ : state) {
    int32_t score = 0;
    PlayBackHeadless(record, false, {}, [&](const Session& s) { score = s.scoring.Score; });
    benchmark::DoNotOptimize(score);
  }
}
BENCHMARK(BM_CheckReplay)->Unit(benchmark::kMillisecond);

// Rendering all 3599 shown frames of one replay to memory: under 1 s.
void BM_RenderReplay(benchmark::State& state) {
  const Record& record = RecordedGame().record;
  for (auto _ : state) {
    uint64_t sum = 0;
    PlayBackHeadless(record, true, [&](const Session& s) { sum += s.dev.BackBuffer.Pixel(45, 105); }, {});
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RenderReplay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pm
