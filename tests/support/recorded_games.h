#pragma once
// Real games played by the test bot, each with the score its replay gives: a ranking built of
// them passes the replay checker's verification. Played once per test program.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "store/replay_file.h"
#include "support/scripted_play.h"

namespace pm::testing {

struct RecordedGame {
  std::string name;  // "G" and its rank among the games, from 0 (the lowest score)
  int32_t score = 0;  // what the game ranked, and what its replay gives
  Record record;
  std::string replayBytes;  // the replay file of the game
};

// At least count games with distinct scores, the lowest first.
inline const std::vector<RecordedGame>& RecordedGames(size_t count) {
  static std::vector<RecordedGame> games;
  for (uint32_t seed = static_cast<uint32_t>(games.size()) * 7 + 1; games.size() < count; ++seed) {
    const PlayedGame played = Play(1000 + seed, PlayOptions{.botSeed = seed});
    const int32_t score = played.scoring.Score + played.scoring.PendingScore;
    if (std::any_of(games.begin(), games.end(), [&](const RecordedGame& g) { return g.score == score; })) continue;
    games.push_back(RecordedGame{"", score, played.record, FormatReplay(played.record)});
    std::sort(games.begin(), games.end(), [](const RecordedGame& a, const RecordedGame& b) { return a.score < b.score; });
    for (size_t i = 0; i < games.size(); ++i) {
      games[i].name = "G";  // appended, not "G" + ...: GCC 12 at -O3 warns of that wrongly
      games[i].name += std::to_string(i);
    }
  }
  return games;
}

}  // namespace pm::testing
