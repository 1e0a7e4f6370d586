// Two processes saving into one data folder at once: one writer at a time, so no entry and no
// replay is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "child_process.h"
#include "saved_ranking.h"
#include "store/ranking_save.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

// Two processes save six games each into one folder at once, with random pauses, again and
// again: the nine best of the twelve are there, each with its own replay, and verify.
TEST(TwoWriters, TwoProcessesSavingAtOnceLoseNothing) {
  constexpr int kRounds = 25;
  const std::vector<RecordedGame>& games = RecordedGames(12);
  const unsigned seed = std::random_device{}();
  int refused = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    TempFolder folder;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int w = 0; w < 2; ++w) {
      writers.push_back(std::make_unique<ChildProcess>([&, w] {
        std::mt19937 rng(seed + static_cast<unsigned>(round * 2 + w));
        std::vector<int> mine;
        for (int g = w; g < 12; g += 2) mine.push_back(g);
        std::shuffle(mine.begin(), mine.end(), rng);
        int notRanked = 0;
        for (const int g : mine) {
          std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
          const RecordedGame& game = games[static_cast<size_t>(g)];
          const SaveResult r = SaveRankedGame(SystemFiles(), folder.path(), game.name, game.score, game.record);
          if (r == SaveResult::Failed) ::_exit(3);
          notRanked += r == SaveResult::NotRanked ? 1 : 0;
        }
        ::_exit(10 + notRanked);
      }));
      ASSERT_TRUE(writers.back()->started());
    }
    for (auto& w : writers) {
      const int status = w->Wait();
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) >= 10) << "a save failed: " << status;
      refused += WEXITSTATUS(status) - 10;
    }
    std::vector<int> ids;
    ASSERT_TRUE(WholeRanking(folder.path(), games, ids));
    ASSERT_EQ(ids, RankingOf(0, 11)) << "the nine best of the twelve";
  }
  std::cout << "[ figures  ] " << kRounds << " rounds of two writers with twelve games, " << refused
            << " saves told that their score no longer made the top nine\n";
}

}  // namespace
}  // namespace pm::testing
