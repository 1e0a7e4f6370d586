// A save is one commit. Killed at any moment or asked to end in its middle, it leaves the
// folder, once the game has started again, as the old ranking or the new one, with every
// entry's replay beside it and nothing left over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "ranked_folder.h"
#include "saved_ranking.h"
#include "store/ranking_save.h"
#include "support/forwarding_files.h"
#include "support/temp_folder.h"
#include "verify/replay_check.h"

namespace pm::testing {
namespace {

uint32_t Load(uint32_t& field) { return std::atomic_ref<uint32_t>(field).load(); }
void Store(uint32_t& field, uint32_t v) { std::atomic_ref<uint32_t>(field).store(v); }

SaveResult Save(Files& files, const std::filesystem::path& dir, const RecordedGame& g) {
  return SaveRankedGame(files, dir, g.name, g.score, g.record);
}

struct Progress {
  uint32_t started;
  uint32_t saving;
  uint32_t saves;
};

TEST(SaveCommit, AThousandKillsAtRandomMomentsLeaveTheOldRankingOrTheNew) {
  constexpr int kKills = 1000;
  constexpr int kGames = 24;
  const std::vector<RecordedGame>& games = RecordedGames(kGames);
  TempFolder folder;
  const std::filesystem::path& dir = folder.path();
  SharedMemory shared(sizeof(Progress));
  ASSERT_TRUE(shared.ok());
  Progress& progress = *shared.as<Progress>();
  // Kills fall anywhere from the start of one save to the middle of the next.
  double saveUs = 0;
  {
    TempFolder scratch;
    const auto t0 = std::chrono::steady_clock::now();
    for (int g = 0; g < 3; ++g) ASSERT_EQ(Save(SystemFiles(), scratch.path(), games[static_cast<size_t>(g)]), SaveResult::Saved);
    saveUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / 3;
  }
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, static_cast<int>(1.5 * saveUs) + 500);

  int midSave = 0, finishedAtStart = 0, verified = 0;
  uint64_t saves = 0;
  std::vector<int> ids;  // the games the folder ranks now, the best first
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
    int next = ids.empty() ? 0 : ids.front() + 1;
    if (next == kGames) {  // every game is in: start again from an empty folder
      for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
      ids.clear();
      next = 0;
    }
    Store(progress.started, 0);
    Store(progress.saving, 0);
    Store(progress.saves, 0);
    const int before = ids.empty() ? -1 : ids.front();
    {
      // Saves the games above the ranking's best, one after another, each to first place.
      ChildProcess child([&] {
        for (int g = next; g < kGames; ++g) {
          Store(progress.saving, 1);
          Store(progress.started, 1);
          if (Save(SystemFiles(), dir, games[static_cast<size_t>(g)]) != SaveResult::Saved) ::_exit(3);
          Store(progress.saving, 0);
          std::atomic_ref<uint32_t>(progress.saves).fetch_add(1);
        }
      });
      ASSERT_TRUE(child.started()) << std::strerror(errno);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (Load(progress.started) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child never started saving";
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
      const int status = child.KillAndReap();
      ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
          << "the child failed: " << status;
    }
    midSave += static_cast<int>(Load(progress.saving));
    saves += Load(progress.saves);
    finishedAtStart += std::filesystem::exists(JournalFile(dir)) ? 1 : 0;

    // The next start of the game.
    ASSERT_TRUE(RecoverRanking(SystemFiles(), dir));
    ASSERT_TRUE(WholeRanking(dir, games, ids));
    const int best = ids.empty() ? -1 : ids.front();
    ASSERT_GE(best, before) << "a ranking older than the one before the kill";
    ASSERT_EQ(ids, best < 0 ? std::vector<int>{} : RankingOf(0, best)) << "not the ranking of a finished save";
    if (kill % 100 == 99) {
      ASSERT_TRUE(VerifiesOk(dir, ids.size()));
      ++verified;
    }
  }
  std::cout << "[ figures  ] " << kKills << " kills, " << midSave << " in the middle of a save, " << saves
            << " saves finished, " << finishedAtStart << " saves finished by the next start from their journal, "
            << verified << " verifications by playback, all ok; a save takes " << saveUs / 1000 << " ms here\n";
}

// The system's files, with the save held up at its first rename so that a signal can arrive.
class PausingFiles final : public ForwardingFiles {
 public:
  explicit PausingFiles(uint32_t& paused) : paused_(paused) {}
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& e) override {
    if (Load(paused_) == 0) {
      Store(paused_, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return ForwardingFiles::Replace(from, to, e);
  }

 private:
  uint32_t& paused_;
};

// The system's files, with the program killed at the second rename of a save's steps: its
// journal is on the disk, and the first step is done.
class KilledAfterItsJournal final : public ForwardingFiles {
 public:
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& e) override {
    if (to.filename() != JournalFile({}).filename() && ++renames_ == 2) ::kill(::getpid(), SIGKILL);
    return ForwardingFiles::Replace(from, to, e);
  }

 private:
  int renames_ = 0;
};

// A data folder "d" whose "Rank.Dat" and replays are links into its sibling "t", the save
// given it under one spelling from one working folder, the next start under another.
struct LinkedFolderCase {
  const char* name;
  bool absoluteLinks;     // the links name their targets by absolute paths, else "../t/..."
  const char* saveFrom;   // the working folder of the save, in the test's folder
  const char* saveDir;    // the data folder as the save is given it
  const char* startFrom;  // the working folder of the next start
  const char* startDir;   // the data folder as the next start is given it; "" for its absolute path
};
void PrintTo(const LinkedFolderCase& c, std::ostream* os) { *os << c.name; }

class LinkedFolder : public ::testing::TestWithParam<LinkedFolderCase> {};

TEST_P(LinkedFolder, ASaveKilledAfterItsJournalIsFinishedAtTheNextStart) {
  const LinkedFolderCase& c = GetParam();
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder folder;
  const std::filesystem::path root = folder.path(), dir = root / "d", targets = root / "t";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(targets);
  std::filesystem::create_directories(root / "x");
  std::filesystem::create_directory_symlink("../d", root / "x" / "dl");  // the folder reached through a link
  std::vector<std::string> names{kRankFile};
  for (int p = 0; p < kRankPositions; ++p) names.push_back(ReplayFileName(p));
  for (const std::string& n : names)
    std::filesystem::create_symlink(c.absoluteLinks ? targets / n : std::filesystem::path("../t") / n, dir / n);
  WriteRanking(dir, games, RankingOf(0, 8));

  // Runs body in a child from a working folder of its own; its exit status.
  const auto inChild = [&root](const char* from, auto body) {
    ChildProcess child([&] {
      if (::chdir((root / from).c_str()) != 0) ::_exit(120);
      ::_exit(body());
    });
    return child.Wait();
  };
  const auto spelled = [&dir](const char* given) { return *given ? std::filesystem::path(given) : dir; };
  const int saved = inChild(c.saveFrom, [&] {
    KilledAfterItsJournal files;
    Save(files, spelled(c.saveDir), games[9]);
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(saved) && WTERMSIG(saved) == SIGKILL) << "status " << saved;
  ASSERT_TRUE(std::filesystem::exists(JournalFile(dir)));

  const int started = inChild(c.startFrom, [&] { return RecoverRanking(SystemFiles(), spelled(c.startDir)) ? 0 : 1; });
  ASSERT_TRUE(WIFEXITED(started) && WEXITSTATUS(started) == 0) << "status " << started;
  std::vector<int> ids;
  ASSERT_TRUE(WholeRanking(dir, games, ids));
  EXPECT_EQ(ids, RankingOf(0, 9)) << "the save its journal holds is finished";
  for (const std::string& n : names) EXPECT_TRUE(std::filesystem::is_symlink(dir / n)) << n << " keeps its link";
  for (const auto& e : std::filesystem::directory_iterator(targets))
    EXPECT_EQ(Utf8(e.path().filename()).find(".tmp"), std::string::npos) << e.path() << " was left behind";
  EXPECT_TRUE(VerifiesOk(dir, 9));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, LinkedFolder,
    ::testing::Values(LinkedFolderCase{"RelativeBothTimes", false, "", "d", "", "d"},
                      LinkedFolderCase{"RelativeThenAbsolute", false, "", "d", "t", ""},
                      LinkedFolderCase{"DottedThenFromTheSibling", false, "", "./d/", "t", "../d"},
                      LinkedFolderCase{"AbsoluteLinksRelativeFolder", true, "", "d", "", "d"},
                      LinkedFolderCase{"ThroughALinkedFolderThenRelative", false, "", "x/dl", "", "d"},
                      LinkedFolderCase{"AbsoluteThenThroughALinkedFolder", false, "t", "", "x", "dl"}),
    [](const auto& info) { return std::string(info.param.name); });

class AskedToEnd : public ::testing::TestWithParam<int> {};

TEST_P(AskedToEnd, InTheMiddleOfASaveTheProgramEndsRightAfterIt) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder folder;
  WriteRanking(folder.path(), games, RankingOf(0, 8));
  SharedMemory shared(2 * sizeof(uint32_t));
  ASSERT_TRUE(shared.ok());
  uint32_t* flags = shared.as<uint32_t>();  // [0]: the save is held up, [1]: the save returned
  ChildProcess child([&] {
    PausingFiles files(flags[0]);
    Save(files, folder.path(), games[9]);
    Store(flags[1], 1);
  });
  ASSERT_TRUE(child.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Load(flags[0]) == 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the save never got to its renames";
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ::kill(child.pid(), GetParam());
  const int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
  EXPECT_EQ(Load(flags[1]), 0u) << "it ended as soon as the save was over";
  std::vector<int> ids;
  ASSERT_TRUE(WholeRanking(folder.path(), games, ids)) << "the save was finished before the program ended";
  EXPECT_EQ(ids, RankingOf(0, 9));
}

INSTANTIATE_TEST_SUITE_P(Signals, AskedToEnd, ::testing::Values(SIGHUP, SIGINT, SIGTERM), [](const auto& info) {
  return std::string(info.param == SIGHUP ? "Hangup" : info.param == SIGINT ? "Interrupt" : "Terminate");
});

}  // namespace
}  // namespace pm::testing
