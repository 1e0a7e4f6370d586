// Speed of the frame, of presenting it and of replay checking; targets in the comments. Run:
//   build/bench/pelmarrow_bench
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "game/frame_loop.h"
#include "game/game_loop.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_font.h"
#include "platform/sdl/sdl_window.h"
#include "present/screen.h"
#include "verify/replay_check.h"

namespace pm {
namespace {

// A session on the headless platform as start-up leaves it.
struct BenchGame {
  BenchGame() : session(platform) {
    session.DoEvents();
    session.CreateBackBuffer();
  }
  HeadlessPlatform platform{0, kClientWidth, kClientHeight, OpenWindowFont};
  Session session;
};

// A whole live game with busy hands: every frame an arrow, with Z held in two frames of three,
// so the record is full of moves and rotations and the rotations make clears now and then.
const Record& RecordedGame() {
  static const Record record = [] {
    BenchGame g;
    HeadlessWindow& window = g.platform.windowImpl;
    int frame = 0;
    g.session.onFrame = [&](const Session& s) {
      const uint32_t now = g.platform.clockImpl.GetTickCount();
      if (frame % 3 == 0) window.PostKeyDown(now, kKeyZ);
      if (frame % 3 == 2) window.PostKeyUp(now, kKeyZ);
      window.PostKeyPress(now, static_cast<int16_t>(kKeyLeft + (frame * 7 + s.cursorRow) % 4));
      ++frame;
    };
    Record played;
    Main(g.session, [&](Session& done) { played = done.record; }, FrameOptions{.draw = false, .pace = true});
    return played;
  }();
  return record;
}

// One frame of a live game, with busy keys: at least 10,000 a second with all drawing. Given a
// window, each frame is presented in it too.
void Frames(benchmark::State& state, bool draw, SdlWindow* window = nullptr) {
  BenchGame g;
  Session& s = g.session;
  auto driver = MakeLiveDriver(s);
  StartGame(s, 1, *driver);
  const FrameOptions options{.draw = draw, .pace = false};
  int16_t n = 0;
  for (auto _ : state) {
    KeyDown(s.keys, static_cast<int16_t>(kKeyLeft + (n++ & 3)));
    if (!RunOneFrame(s, *driver, options)) {
      state.PauseTiming();
      StartGame(s, static_cast<uint32_t>(n), *driver);
      state.ResumeTiming();
    }
    if (window == nullptr) continue;
    DrawDisplay(*window, s.dev.BackBuffer, s.ScreenSize);
    if (n % 20 == 0) window->DoEvents();  // as a game takes its events, so the display's do not pile up
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void BM_FrameWithDrawing(benchmark::State& state) { Frames(state, true); }
void BM_FrameRulesOnly(benchmark::State& state) { Frames(state, false); }  // target 1,000,000/s
BENCHMARK(BM_FrameWithDrawing);
BENCHMARK(BM_FrameRulesOnly);

// A window for the presenting benchmarks, at the scale asked: on the display the environment
// names (run under Xvfb with a screen of at least 1300 x 1100 for scale 3), or on SDL's dummy
// display without one. Empty, with the benchmark skipped, when the display cannot hold it.
struct BenchWindow {
  explicit BenchWindow(benchmark::State& state, int scale) {
    if (std::getenv("DISPLAY") == nullptr) SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
    SdlWindowOptions options;
    options.caption = kGameCaption;
    options.clientWidth = kClientWidth;
    options.clientHeight = kClientHeight;
    options.scale = scale;
    try {
      video.emplace();
      window.emplace(options);
    } catch (const PlatformError& e) {
      state.SkipWithError(e.what());
      window.reset();
      return;
    }
    if (window->WindowedScale() != scale) {
      state.SkipWithError("the display cannot hold a window at this scale");
      window.reset();
      return;
    }
    window->DoEvents();
  }
  std::optional<SdlVideo> video;
  std::optional<SdlWindow> window;
};

// One frame of a live game drawn and presented in a real window at scale 1 and 3, the frames
// of BM_FrameWithDrawing: what presenting costs is the difference.
void BM_FrameAndPresent(benchmark::State& state) {
  BenchWindow w(state, static_cast<int>(state.range(0)));
  if (w.window) Frames(state, true, &*w.window);
}
BENCHMARK(BM_FrameAndPresent)->Arg(1)->Arg(3);

// A pass of a selection panel waiting for a key, at scale 1 and 3: its three lines drawn again
// as they were, and presented.
void BM_PanelPassPresent(benchmark::State& state) {
  BenchWindow w(state, static_cast<int>(state.range(0)));
  if (!w.window) return;
  BenchGame g;
  Surface& back = g.session.dev.BackBuffer;
  back.SetForeColor(kWhite);
  back.SetFillColor(0x202020);
  back.DrawBox(80, 120, 280, 240);
  int pass = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) back.DrawText(140, 140 + 30 * i, i == 0 ? "Start" : i == 1 ? "Ranking" : "Quit");
    DrawDisplay(*w.window, back, g.session.ScreenSize);
    if (++pass % 20 == 0) w.window->DoEvents();
  }
}
BENCHMARK(BM_PanelPassPresent)->Arg(1)->Arg(3);

// Checking one replay, rules only: under 5 ms.
void BM_CheckReplay(benchmark::State& state) {
  const Record& record = RecordedGame();
  for (auto _ : state) {
    int32_t score = 0;
    PlayBackHeadless(record, nullptr, {}, [&](const Session& s) { score = s.scoring.Score; });
    benchmark::DoNotOptimize(score);
  }
}
BENCHMARK(BM_CheckReplay)->Unit(benchmark::kMillisecond);

// Rendering all 3599 shown frames of one replay to memory: under 1 s.
void BM_RenderReplay(benchmark::State& state) {
  const Record& record = RecordedGame();
  const std::unique_ptr<Font> font = OpenWindowFont();
  for (auto _ : state) {
    uint64_t sum = 0;
    PlayBackHeadless(record, font.get(), [&](const Session& s) { sum += s.dev.BackBuffer.Pixel(45, 105); }, {});
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RenderReplay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pm
