// What the world ranking's check of a submitted game costs, beside the checker's playback of
// the same replay: the check deals the game again from its seed, compares the bytes and plays
// the replay back, so about twice the playback is what it should cost, and no more.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/game_loop.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/headless/headless_platform.h"
#include "present/screen.h"
#include "server/core/submission.h"
#include "store/replay_file.h"
#include "verify/replay_check.h"
#include "verify/seeded_game.h"

namespace pm {
namespace {

constexpr uint64_t kSeed = 0x5EED5EED5EED5EEDULL;

// A live game dealt from kSeed with busy hands, as a client streams and submits it: every frame
// an arrow, with Z held in two frames of three.
struct SubmittedGame {
  std::vector<uint8_t> codes;
  std::string replay;
  Record record;
};

const SubmittedGame& Submitted() {
  static const SubmittedGame game = [] {
    HeadlessPlatform platform(0, kClientWidth, kClientHeight);
    Session session(platform);
    session.DoEvents();
    HeadlessWindow& window = platform.windowImpl;
    int frame = 0;
    session.onFrame = [&](const Session& s) {
      const uint32_t now = platform.clockImpl.GetTickCount();
      if (frame % 3 == 0) window.PostKeyDown(now, kKeyZ);
      if (frame % 3 == 2) window.PostKeyUp(now, kKeyZ);
      window.PostKeyPress(now, static_cast<int16_t>(kKeyLeft + (frame * 7 + s.cursorRow) % 4));
      ++frame;
    };
    SubmittedGame g;
    Main(
        session,
        [&](Session& done) {
          g.record = done.record;
          g.codes = FrameActions(done.record);
          g.replay = FormatReplay(done.record);
        },
        FrameOptions{.draw = false, .pace = true}, kSeed);
    return g;
  }();
  return game;
}

// The whole check of a submitted game: within twice BM_SubmissionPlayback.
void BM_CheckSubmission(benchmark::State& state) {
  const SubmittedGame& g = Submitted();
  for (auto _ : state) {
    const server::Verdict v = server::CheckSubmission(kSeed, g.codes, g.replay);
    if (!v.verified) {
      state.SkipWithError(v.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(v.score);
  }
}
BENCHMARK(BM_CheckSubmission)->Unit(benchmark::kMillisecond);

// The checker's own playback of the same replay, rules only.
void BM_SubmissionPlayback(benchmark::State& state) {
  const SubmittedGame& g = Submitted();
  for (auto _ : state) {
    int32_t score = 0;
    PlayBackHeadless(g.record, nullptr, {}, [&](const Session& s) { score = s.scoring.Score; });
    benchmark::DoNotOptimize(score);
  }
}
BENCHMARK(BM_SubmissionPlayback)->Unit(benchmark::kMillisecond);

// The part of the check that deals the game from its seed.
void BM_DealSubmittedGame(benchmark::State& state) {
  const SubmittedGame& g = Submitted();
  for (auto _ : state) {
    int32_t score = 0;
    std::string error;
    PlaySeededGame(SeededGame{kSeed, g.codes}, [&](const Session& s) { score = s.scoring.Score; }, error);
    benchmark::DoNotOptimize(score);
  }
}
BENCHMARK(BM_DealSubmittedGame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pm
