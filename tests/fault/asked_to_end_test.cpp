// A request to end the program (a log-out's SIGTERM, a hang-up, Ctrl+C) while the name of a
// ranked game is typed: the ranking is left as it was, the game's replay is kept in a file of
// its own, one line says where, and then the request ends the program as it would have.
#include <signal.h>

#include <gtest/gtest.h>

#include <optional>

#include "child_process.h"
#include "common/utf8_path.h"
#include "ranked_folder.h"
#include "saved_ranking.h"
#include "verify/replay_check.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

class EndRequest : public ::testing::TestWithParam<int> {};

TEST_P(EndRequest, WhileTypingKeepsTheReplayAndThenEnds) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);  // for the child
  WriteRanking(folder.path(), games, RankingOf(0, 8));
  const auto before = FolderBytes(folder.path());
  const int signal = GetParam();
  const Outcome o = RunChild([&] {
    HeadlessGame g;
    g.session.scoring.Score = games[11].score;
    g.session.record = games[11].record;
    g.window().PostKeyPress(kTypingStarts + 50, kKeyA);
    g.window().onDoEvents = [&](HeadlessWindow&) {
      if (g.now() >= kTypingStarts + 200) ::raise(signal);
    };
    NameEntry(g.session, folder.path());
    return 3;  // not reached: the request ends the program
  });
  ASSERT_TRUE(WIFSIGNALED(o.status)) << "status " << o.status << ": " << o.said;
  EXPECT_EQ(WTERMSIG(o.status), signal);
  const std::filesystem::path kept = folder.path() / "Unsaved1.Replay";
  EXPECT_EQ(o.said, "pelmarrow: the program was asked to end before the name was entered, so the game was not "
                    "ranked; its replay is kept in " + Utf8(kept) + "\n");
  auto after = FolderBytes(folder.path());
  EXPECT_EQ(after[Utf8(kept.filename())], games[11].replayBytes);
  std::string why;
  const std::optional<std::string> end = ReplayFileEndState(SystemFiles(), kept, why);
  ASSERT_TRUE(end) << why;
  EXPECT_NE(end->find("\"ranked_score\":" + std::to_string(games[11].score) + ","), std::string::npos) << *end;
  after.erase(Utf8(kept.filename()));
  EXPECT_TRUE(SameFiles(after, before));
}

INSTANTIATE_TEST_SUITE_P(Requests, EndRequest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace pm::testing
