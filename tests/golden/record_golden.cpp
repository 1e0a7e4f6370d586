// Records the golden replays with the game's own headless play:
//   build/tests/golden/record_golden tests/golden
// then scripts/regen-golden.sh writes their expected end states. The recordings only change
// when the rules of a live game change.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "rules/line_check.h"
#include "store/replay_file.h"
#include "support/scripted_play.h"

namespace {

namespace fs = std::filesystem;
using namespace pm;

// What a recorded game shows, measured while it is played.
struct Traits {
  int32_t bestCombo = 0;
  int multiLinePasses = 0;   // frames that cleared two or more lines
  int clearsWithoutShift = 0;  // clears after the first frame with no rotation: a refill ran out of tries
  int rotateModeIdle = 0;    // frames in rotate mode without a rotation
  int rotations = 0;
  int wraps = 0;
};

struct Recording {
  testing::PlayedGame game;
  Traits traits;
};

Recording RecordGame(uint32_t start, testing::PlayOptions options) {
  Recording r;
  int16_t lastIndex = 0;
  int16_t lastColumn = 0, lastRow = 0;
  options.onFrame = [&](const Session& s) {
    Traits& t = r.traits;
    t.bestCombo = std::max(t.bestCombo, s.scoring.Combo);
    const int cleared = (s.log.MsgIndex - lastIndex + 16) % 16;
    lastIndex = s.log.MsgIndex;
    const uint8_t code = s.record.ReplayData[static_cast<size_t>(s.TimeLeft + 1)];
    if (cleared >= 2) ++t.multiLinePasses;
    if (cleared >= 1 && s.TimeLeft < 3599 && (code < 5 || code > 8)) ++t.clearsWithoutShift;
    if (code == kActionRotateMode) ++t.rotateModeIdle;
    if (code >= 5 && code <= 8) ++t.rotations;
    if (std::abs(s.cursorColumn - lastColumn) == 7 || std::abs(s.cursorRow - lastRow) == 7) ++t.wraps;
    lastColumn = s.cursorColumn;
    lastRow = s.cursorRow;
  };
  r.game = testing::Play(start, options);
  return r;
}

void Report(const std::string& name, const Recording& r) {
  const Traits& t = r.traits;
  std::printf("%-22s score %6d pending %4d blocks %5d best combo %3d multi-line %3d no-shift clears %3d "
              "rotate idle %4d rotations %4d wraps %3d\n",
              name.c_str(), r.game.scoring.Score, r.game.scoring.PendingScore, r.game.record.BlockCount, t.bestCombo,
              t.multiLinePasses, t.clearsWithoutShift, t.rotateModeIdle, t.rotations, t.wraps);
}

bool Save(const fs::path& dir, const std::string& name, const std::string& text) {
  std::ofstream out(dir / name, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// The first game played by the bot from seed on whose traits satisfy want.
Recording Search(uint32_t seed, const std::function<bool(const Traits&)>& want, int32_t botStopsAt = 0) {
  for (uint32_t s = seed;; ++s) {
    Recording r = RecordGame(s, testing::PlayOptions{.botSeed = s, .botStopsAt = botStopsAt});
    if (want(r.traits) || s > seed + 200) return r;
  }
}

// A record damaged as an edited or broken file would be: codes no game records, colours
// outside 1..7 on the board, and a first line cut short.
std::string Damage(std::string text) {
  const size_t line1 = text.find("\r\n");
  // Line 1 keeps the action codes of the last 2000 frames only; the damage lies among them.
  for (size_t i : {1990u, 1900u, 1800u}) text[i] = '9';
  for (size_t i : {1950u, 1850u}) text[i] = 'B';
  text[1700] = 'F';
  const size_t line3 = text.find("\r\n", line1 + 2) + 2;
  const char colours[] = {'0', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  for (size_t k = 0; k < sizeof colours; ++k) text[line3 + 3 * k + 1] = colours[k];
  return text.substr(0, 2000) + text.substr(line1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: record_golden DIR\n";
    return 2;
  }
  const fs::path dir = argv[1];
  bool ok = true;
  const auto keep = [&](const std::string& name, const Recording& r) {
    Report(name, r);
    ok = Save(dir, name, FormatReplay(r.game.record)) && ok;
  };
  keep("no_keys.Replay", RecordGame(4242, {}));
  keep("busy_keys.Replay", RecordGame(17, testing::PlayOptions{.script = [](HeadlessWindow& w) {
                                         testing::ScriptBusyPlay(w, 17);
                                       }}));
  keep("long_chain.Replay", Search(100, [](const Traits& t) { return t.bestCombo > 10 && t.multiLinePasses > 0; }));
  keep("tries_run_out.Replay", Search(700, [](const Traits& t) { return t.clearsWithoutShift > 0; }));
  keep("idle_second_half.Replay", Search(900, [](const Traits& t) { return t.bestCombo > 1; }, 1800));
  const Recording damaged = Search(300, [](const Traits& t) { return t.bestCombo > 2; });
  Report("damaged.Replay (source)", damaged);
  ok = Save(dir, "damaged.Replay", Damage(FormatReplay(damaged.game.record))) && ok;
  return ok ? 0 : 1;
}
