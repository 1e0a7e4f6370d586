// Two games saving into one data folder: one writer at a time, each placing its entry against
// the ranking as it is when its turn comes, so no entry and no replay is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "fault_support.h"
#include "ranked_folder.h"
#include "saved_ranking.h"
#include "store/ranking_save.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

// Nine entries OLD0..OLD8 of score -1 and no replays; two games reach name entry; the second
// saves BBB while the first is still typing, then the first saves AAA. Both end up in their
// places, each with its own replay.
TEST(TwoWriters, AnEntrySavedWhileAnotherGameIsTypingIsKept) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  const RecordedGame& a = games[5];
  const RecordedGame& b = games[3];
  TempFolder folder;
  RankingTable old;
  for (size_t p = 0; p < 9; ++p) {
    old.RankName[p] = "OLD" + std::to_string(p);
    old.RankScore[p] = -1;
  }
  WriteBytes(folder.path() / kRankFile, FormatRanking(old));

  const auto typeName = [](HeadlessGame& g, const char* name, uint32_t from) {
    for (const char* c = name; *c != '\0'; ++c) g.window().PostKeyPress(from += 50, LetterKey(*c - 'A'));
    g.window().PostKeyPress(from + 50, kKeyEnter);
  };
  HeadlessGame first;
  first.session.scoring.Score = a.score;
  first.session.record = a.record;
  typeName(first, "AAA", kTypingStarts + 200);
  bool secondDone = false;
  first.window().onDoEvents = [&](HeadlessWindow& w) {
    // The first game has read the ranking and is typing: now the second one saves.
    if (secondDone || w.doEventsCalls < 2) return;
    secondDone = true;
    HeadlessGame second;
    second.session.scoring.Score = b.score;
    second.session.record = b.record;
    typeName(second, "BBB", kTypingStarts);
    NameEntry(second.session, folder.path());
  };
  NameEntry(first.session, folder.path());
  ASSERT_TRUE(secondDone);

  RankingTable t;
  ASSERT_FALSE(LoadRanking(SystemFiles(), t, folder.path()));
  EXPECT_EQ(t.RankName[0], "AAA");
  EXPECT_EQ(t.RankScore[0], a.score);
  EXPECT_EQ(t.RankName[1], "BBB");
  EXPECT_EQ(t.RankScore[1], b.score);
  for (size_t p = 2; p < 9; ++p) EXPECT_EQ(t.RankName[p], "OLD" + std::to_string(p - 2));
  EXPECT_EQ(ReadBytes(folder.path() / ReplayFileName(0)), a.replayBytes);
  EXPECT_EQ(ReadBytes(folder.path() / ReplayFileName(1)), b.replayBytes);
  for (int p = 2; p < 9; ++p) EXPECT_FALSE(std::filesystem::exists(folder.path() / ReplayFileName(p)));
}

// Two threads save six games each into one folder at once, with random pauses, again and
// again. Each save takes the folder's lock through its own handle, as another process would:
// the nine best of the twelve are there, each with its own replay.
TEST(TwoWriters, TwoThreadsSavingAtOnceLoseNothing) {
  constexpr int kRounds = 10;
  const std::vector<RecordedGame>& games = RecordedGames(12);
  const unsigned seed = std::random_device{}();
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    TempFolder folder;
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
      writers.emplace_back([&, w] {
        std::mt19937 rng(seed + static_cast<unsigned>(round * 2 + w));
        std::vector<int> mine;
        for (int g = w; g < 12; g += 2) mine.push_back(g);
        std::shuffle(mine.begin(), mine.end(), rng);
        for (const int g : mine) {
          std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
          const RecordedGame& game = games[static_cast<size_t>(g)];
          if (SaveRankedGame(SystemFiles(), folder.path(), game.name, game.score, game.record) == SaveResult::Failed)
            ++failed;
        }
      });
    }
    for (std::thread& w : writers) w.join();
    ASSERT_EQ(failed, 0) << "a save failed";
    std::vector<int> ids;
    ASSERT_TRUE(WholeRanking(folder.path(), games, ids));
    ASSERT_EQ(ids, RankingOf(0, 11)) << "the nine best of the twelve";
  }
}

}  // namespace
}  // namespace pm::testing
