// The game killed at any moment of a save. A child process saves place 0 again and again,
// alternating two complete versions (a ranking and its first replay, A or B); the test kills it
// at a random moment and looks at what is on disk.
//
// What must hold after every kill:
// - Rank.Dat is byte for byte version A or version B, and loads as that table;
// - Rank0.Replay is there and is byte for byte the replay of A or of B, and loads as it;
// - every other replay file is there and is a complete replay of A or B.
// Rank.Dat and Rank0.Replay may belong to different versions (a kill between the two
// renames), and temporary files of an unfinished save may stay behind until the next save
// sweeps them away; both are counted.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <random>
#include <thread>

#include "fault_support.h"
#include "ranked_folder.h"
#include "platform/files.h"
#include "ranking/ranking_save.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

struct Version {
  RankingTable table;
  std::unique_ptr<Record> record;
  std::string rankBytes;
  std::string replayBytes;
};

Version MakeVersion(const std::string& prefix, int seed) {
  Version v;
  for (size_t p = 0; p < 9; ++p) {
    v.table.RankName[p] = prefix + std::to_string(p);
    v.table.RankScore[p] = 9000 - 1000 * static_cast<int32_t>(p) - seed;
  }
  v.record = MakeRecord(seed);
  v.rankBytes = FormatRanking(v.table);
  v.replayBytes = FormatReplay(*v.record);
  return v;
}

// Written by the child, read by the test; lives in memory shared by both.
struct SaveProgress {
  uint32_t started;
  uint32_t saving;  // 1 from just before a save to just after it
  uint32_t saves;   // saves completed
};

uint32_t Load(uint32_t& field) { return std::atomic_ref<uint32_t>(field).load(); }
void Store(uint32_t& field, uint32_t v) { std::atomic_ref<uint32_t>(field).store(v); }

struct Tally {
  int kills = 0;
  int midSave = 0;
  int leftTemp = 0;       // kills after which a new temporary file stayed
  int versionsApart = 0;  // Rank.Dat of one version, Rank0.Replay of the other
  uint64_t saves = 0;
};

// -1 when bytes are neither version's.
int Which(const std::array<Version, 2>& v, const std::string& bytes, bool replay) {
  for (int i = 0; i < 2; ++i) {
    if (bytes == (replay ? v[static_cast<size_t>(i)].replayBytes : v[static_cast<size_t>(i)].rankBytes)) return i;
  }
  return -1;
}

int TempFiles(const std::filesystem::path& dir) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
  }
  return n;
}

::testing::AssertionResult CheckFolder(const std::filesystem::path& dir, const std::array<Version, 2>& v,
                                       Tally& tally) {
  const int rank = Which(v, ReadBytes(dir / kRankFile), false);
  if (rank < 0) {
    return ::testing::AssertionFailure() << "Rank.Dat is neither version ("
                                         << ReadBytes(dir / kRankFile).size() << " bytes)";
  }
  RankingTable t;
  LoadRanking(SystemFiles(), t, dir);
  if (t.RankName != v[static_cast<size_t>(rank)].table.RankName ||
      t.RankScore != v[static_cast<size_t>(rank)].table.RankScore) {
    return ::testing::AssertionFailure() << "Rank.Dat does not load as the version it holds";
  }

  if (!std::filesystem::exists(dir / ReplayFileName(0))) return ::testing::AssertionFailure() << "Rank0.Replay is missing";
  const int first = Which(v, ReadBytes(dir / ReplayFileName(0)), true);
  if (first < 0) return ::testing::AssertionFailure() << "Rank0.Replay is neither version";
  auto loaded = std::make_unique<Record>();
  if (!LoadReplay(SystemFiles(), *loaded, dir, 0) || !SameLoadedRecord(*loaded, *v[static_cast<size_t>(first)].record)) {
    return ::testing::AssertionFailure() << "Rank0.Replay does not load as the version it holds";
  }
  if (first != rank) ++tally.versionsApart;

  for (int p = 1; p < 9; ++p) {
    const auto file = dir / ReplayFileName(p);
    if (!std::filesystem::exists(file)) {
      return ::testing::AssertionFailure() << ReplayFileName(p) << " is missing";
    }
    if (Which(v, ReadBytes(file), true) < 0) {
      return ::testing::AssertionFailure() << ReplayFileName(p) << " is not a complete replay";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(KilledWhileSaving, EveryFileIsOneCompleteVersion) {
  constexpr int kKills = 300;
  const std::array<Version, 2> versions{MakeVersion("ALPHA", 1), MakeVersion("BRAVO", 2)};
  TempFolder folder;
  const std::filesystem::path& dir = folder.path();

  // Nine saves fill every place with a replay of one version or the other.
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 0; n < 9; ++n) {
    const Version& v = versions[static_cast<size_t>(n % 2)];
    ASSERT_TRUE(SaveRankedGame(SystemFiles(), v.table, *v.record, 0, dir));
  }
  const double saveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 9;

  SharedMemory shared(sizeof(SaveProgress));
  ASSERT_TRUE(shared.ok());
  SaveProgress& progress = *shared.as<SaveProgress>();

  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delayUs(0, 5000);
  Tally tally;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + ", seed " + std::to_string(seed));
    Store(progress.started, 0);
    Store(progress.saving, 0);
    Store(progress.saves, 0);
    // The first save always changes the version on disk.
    const size_t next = Which(versions, ReadBytes(dir / kRankFile), false) == 0 ? 1 : 0;
    const int tempBefore = TempFiles(dir);
    {
      ChildProcess child([&] {
        for (size_t n = next;; ++n) {
          const Version& v = versions[n % 2];
          Store(progress.saving, 1);
          Store(progress.started, 1);
          if (!SaveRankedGame(SystemFiles(), v.table, *v.record, 0, dir)) ::_exit(3);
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
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child stopped by itself: " << status;
    }
    ++tally.kills;
    tally.midSave += static_cast<int>(Load(progress.saving));
    tally.saves += Load(progress.saves);
    if (TempFiles(dir) > tempBefore) ++tally.leftTemp;
    ASSERT_TRUE(CheckFolder(dir, versions, tally));
  }

  const int leftOver = TempFiles(dir);
  // The next save sweeps away what killed saves left behind.
  ASSERT_TRUE(SaveRankedGame(SystemFiles(), versions[0].table, *versions[0].record, 0, dir));
  EXPECT_EQ(TempFiles(dir), 0);

  std::cout << "[ figures  ] " << tally.kills << " kills, " << tally.midSave << " in the middle of a save, "
            << tally.saves << " saves completed in all (one save takes " << saveMs << " ms here)\n"
            << "[ figures  ] " << tally.leftTemp << " kills left a temporary file (" << leftOver
            << " in the folder before the next save), " << tally.versionsApart << " left Rank.Dat and Rank0.Replay of different versions\n";
}

}  // namespace
}  // namespace pm::testing
