// Any bytes as the replay submitted for one game, dealt from a fixed seed with fixed actions:
// only the game's own replay of it is verified, every other is refused with one line, and the
// exact reading of the bytes takes only the one form the game writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "game/session.h"
#include "rules/record.h"
#include "server/core/submission.h"
#include "store/replay_file.h"
#include "verify/seeded_game.h"

namespace {

constexpr uint64_t kSeed = 0x00C0FFEE00C0FFEEULL;

// Moves and rotations on a fixed pattern, with rotate mode now and then.
const std::vector<uint8_t>& Codes() {
  static const std::vector<uint8_t> codes = [] {
    std::vector<uint8_t> c(pm::kGameFrames);
    for (size_t f = 0; f < c.size(); ++f) c[f] = f % 97 == 0 ? pm::kActionRotateMode : static_cast<uint8_t>((f * 7 / 3) % 9);
    return c;
  }();
  return codes;
}

struct Dealt {
  std::string replay;
  int32_t score = 0;
};

const Dealt& Game() {
  static const Dealt dealt = [] {
    Dealt d;
    std::string error;
    PM_FUZZ_CHECK(pm::PlaySeededGame(
        pm::SeededGame{kSeed, Codes()},
        [&](const pm::Session& s) {
          d.replay = pm::FormatReplay(s.record);
          d.score = s.scoring.Score;
        },
        error));
    return d;
  }();
  return dealt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view replay(reinterpret_cast<const char*>(data), size);
  std::string why;
  pm::Record record;
  if (pm::server::ReadExactReplay(replay, record, why)) {
    PM_FUZZ_CHECK(pm::FormatReplay(record) == replay);  // one form for each record
  } else {
    PM_FUZZ_CHECK(!why.empty() && why.find('\n') == std::string::npos);
  }
  const pm::server::Verdict v = pm::server::CheckSubmission(kSeed, Codes(), replay);
  PM_FUZZ_CHECK(v.verified == (replay == Game().replay));
  if (v.verified) {
    PM_FUZZ_CHECK(v.score == Game().score);
  } else {
    PM_FUZZ_CHECK(v.score == 0 && !v.error.empty() && v.error.find('\n') == std::string::npos);
  }
  return 0;
}
