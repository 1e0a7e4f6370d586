// The folder's lock held by a game that has been stopped, and junk in the lock file's place:
// a save or a start-up waits a few seconds at most and says why, a request to end is honoured
// while waiting, and what the game can clear from the lock's name it clears.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "child_process.h"
#include "ranked_folder.h"
#include "saved_ranking.h"
#include "store/ranking_save.h"
#include "support/forwarding_files.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

constexpr double kPatienceMs = 5000;  // how long the game waits for another game's lock

uint32_t Load(uint32_t& field) { return std::atomic_ref<uint32_t>(field).load(); }
void Store(uint32_t& field, uint32_t v) { std::atomic_ref<uint32_t>(field).store(v); }

std::filesystem::path LockOf(const std::filesystem::path& dir) { return dir / ".pelmarrow.lock"; }

double MsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Another game that took the folder's lock and was then stopped (SIGSTOP, a debugger): it
// holds the lock until it is killed, when the guard goes.
class StoppedHolder {
 public:
  explicit StoppedHolder(const std::filesystem::path& dir)
      : shared_(sizeof(uint32_t)), child_([this, dir] {
          std::error_code ec;
          const std::unique_ptr<FileLock> lock = SystemFiles().Lock(LockOf(dir), ec);
          Store(*shared_.as<uint32_t>(), lock ? 1 : 2);
          for (;;) ::pause();
        }) {
    const auto t0 = std::chrono::steady_clock::now();
    while (child_.started() && Load(*shared_.as<uint32_t>()) == 0 && MsSince(t0) < 10000)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (Load(*shared_.as<uint32_t>()) != 1) return;
    int status = 0;
    held_ = ::kill(child_.pid(), SIGSTOP) == 0 && ::waitpid(child_.pid(), &status, WUNTRACED) == child_.pid() &&
            WIFSTOPPED(status);
  }
  bool held() const { return held_; }

 private:
  SharedMemory shared_;
  ChildProcess child_;
  bool held_ = false;
};

// A save and the start-up each give up once the bound has passed, say what they waited for,
// and change no file.
TEST(StoppedLockHolder, TheSaveAndTheStartUpGiveUpWithinTheBoundAndSaySo) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder folder;
  WriteRanking(folder.path(), games, RankingOf(0, 8));
  const StoppedHolder holder(folder.path());
  ASSERT_TRUE(holder.held());
  const auto before = FolderBytes(folder.path());

  struct Step {
    const char* what;
    std::function<bool()> run;  // true when it did as it should without the lock
  };
  const Step steps[] = {
      {"save",
       [&] {
         return SaveRankedGame(SystemFiles(), folder.path(), games[9].name, games[9].score, games[9].record) ==
                SaveResult::Failed;
       }},
      {"start-up", [&] { return !RecoverRanking(SystemFiles(), folder.path()); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    StderrCapture capture;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(step.run());
    const double ms = MsSince(t0);
    const std::string said = capture.Take();
    EXPECT_GE(ms, kPatienceMs - 50);
    EXPECT_LT(ms, kPatienceMs + 1500);
    EXPECT_EQ(LineCount(said), 2u) << "that it waits, then that it gave up: " << said;
    EXPECT_NE(said.find("waiting up to 5 seconds"), std::string::npos) << said;
    EXPECT_NE(said.find(Utf8(LockOf(folder.path())) + " for 5 seconds"), std::string::npos) << said;
    EXPECT_TRUE(SameFiles(FolderBytes(folder.path()), before));
  }
}

// A program that only reads the folder (the replay checker's verification) waits as a save
// does, then reports the held lock rather than read a folder that may be changing.
TEST(StoppedLockHolder, AReaderGivesUpWithinTheBoundAndReadsNothing) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder folder;
  WriteRanking(folder.path(), games, RankingOf(0, 8));
  const StoppedHolder holder(folder.path());
  ASSERT_TRUE(holder.held());
  StderrCapture capture;
  const auto t0 = std::chrono::steady_clock::now();
  bool read = false;
  std::string error;
  EXPECT_FALSE(ReadRecovered(SystemFiles(), folder.path(), [&] { read = true; }, error));
  const double ms = MsSince(t0);
  EXPECT_FALSE(read);
  EXPECT_GE(ms, kPatienceMs - 50);
  EXPECT_LT(ms, kPatienceMs + 1500);
  EXPECT_NE(error.find(Utf8(LockOf(folder.path())) + " for 5 seconds"), std::string::npos) << error;
  EXPECT_NE(capture.Take().find("waiting up to 5 seconds"), std::string::npos);
}

// The system's files, counting the attempts to take the lock in memory the test shares.
class CountedLocks final : public ForwardingFiles {
 public:
  explicit CountedLocks(uint32_t& tries) : tries_(tries) {}
  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    std::atomic_ref<uint32_t>(tries_).fetch_add(1);
    return ForwardingFiles::Lock(lockFile, error);
  }

 private:
  uint32_t& tries_;
};

class AskedToEndWhileWaiting : public ::testing::TestWithParam<int> {};

// A save waiting for the lock ends at once on the request, and the ranking stays as it was.
TEST_P(AskedToEndWhileWaiting, TheProgramEndsAtOnce) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder folder;
  WriteRanking(folder.path(), games, RankingOf(0, 8));
  const StoppedHolder holder(folder.path());
  ASSERT_TRUE(holder.held());
  SharedMemory shared(2 * sizeof(uint32_t));
  ASSERT_TRUE(shared.ok());
  uint32_t* flags = shared.as<uint32_t>();  // [0]: attempts at the lock, [1]: the save returned
  ChildProcess saver([&] {
    CountedLocks files(flags[0]);
    SaveRankedGame(files, folder.path(), games[9].name, games[9].score, games[9].record);
    Store(flags[1], 1);
  });
  ASSERT_TRUE(saver.started());
  const auto before = FolderBytes(folder.path());
  const auto t0 = std::chrono::steady_clock::now();
  while (Load(flags[0]) < 3) {
    ASSERT_LT(MsSince(t0), 3000) << "the save never came to wait for the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto asked = std::chrono::steady_clock::now();
  ::kill(saver.pid(), GetParam());
  const int status = saver.Wait();
  EXPECT_LT(MsSince(asked), 1000) << "ended promptly";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
  EXPECT_EQ(Load(flags[1]), 0u) << "it ended while waiting";
  EXPECT_TRUE(SameFiles(FolderBytes(folder.path()), before));
}

INSTANTIATE_TEST_SUITE_P(Signals, AskedToEndWhileWaiting, ::testing::Values(SIGINT, SIGTERM), [](const auto& info) {
  return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
});

struct JunkCase {
  const char* name;
  std::function<void(const std::filesystem::path& lock, const std::filesystem::path& outside)> make;
  bool clearable;  // the game may remove it from the lock's name and make its own file there
};
void PrintTo(const JunkCase& c, std::ostream* os) { *os << c.name; }

class JunkAsLock : public ::testing::TestWithParam<JunkCase> {};

// Something other than the game's lock file at its name. A save clears it, and the start-up
// too, where it can: a link is removed, never followed, and what it points to is left as it
// was; a folder with files in it is never touched and is said, once, by name.
TEST_P(JunkAsLock, IsClearedOrSaidOnceAndNothingElseIsTouched) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder root;
  const std::filesystem::path dir = root.path() / "data", outside = root.path() / "outside";
  std::filesystem::create_directory(dir);
  std::filesystem::create_directory(outside);
  WriteBytes(outside / "keep.txt", "not the game's");
  WriteRanking(dir, games, RankingOf(0, 8));
  GetParam().make(LockOf(dir), outside);
  const auto before = FolderBytes(dir);

  {
    SCOPED_TRACE("start-up");
    StderrCapture capture;
    EXPECT_EQ(RecoverRanking(SystemFiles(), dir), GetParam().clearable);
    const std::string said = capture.Take();
    if (GetParam().clearable) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(LineCount(said), 1u) << said;
      EXPECT_NE(said.find(Utf8(LockOf(dir))), std::string::npos) << said;
    }
  }
  {
    SCOPED_TRACE("save");
    if (!GetParam().clearable) GetParam().make(LockOf(dir), outside);  // a second save meets it too
    StderrCapture capture;
    const SaveResult r = SaveRankedGame(SystemFiles(), dir, games[9].name, games[9].score, games[9].record);
    const std::string said = capture.Take();
    std::vector<int> ids;
    if (GetParam().clearable) {
      EXPECT_EQ(r, SaveResult::Saved) << said;
      ASSERT_TRUE(WholeRanking(dir, games, ids)) << "and no lock file is left";
      EXPECT_EQ(ids, RankingOf(0, 9));
    } else {
      EXPECT_EQ(r, SaveResult::Failed);
      EXPECT_EQ(LineCount(said), 1u) << said;
      EXPECT_NE(said.find(Utf8(LockOf(dir)) + " (Directory not empty)"), std::string::npos) << said;
      EXPECT_TRUE(SameFiles(FolderBytes(dir), before));
      EXPECT_TRUE(std::filesystem::exists(LockOf(dir) / "kept"));
    }
  }
  EXPECT_EQ(ReadBytes(outside / "keep.txt"), "not the game's");
  EXPECT_TRUE(std::filesystem::is_directory(outside));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JunkAsLock,
    ::testing::Values(
        JunkCase{"LinkToAFileOutside",
                 [](const auto& lock, const auto& outside) { std::filesystem::create_symlink(outside / "keep.txt", lock); },
                 true},
        JunkCase{"LinkToAFolder",
                 [](const auto& lock, const auto& outside) { std::filesystem::create_directory_symlink(outside, lock); },
                 true},
        JunkCase{"LinkToNothing",
                 [](const auto& lock, const auto& outside) { std::filesystem::create_symlink(outside / "gone", lock); },
                 true},
        JunkCase{"EmptyFolder", [](const auto& lock, const auto&) { std::filesystem::create_directory(lock); }, true},
        JunkCase{"Fifo", [](const auto& lock, const auto&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }, true},
        JunkCase{"FolderWithAFile",
                 [](const auto& lock, const auto&) {
                   std::filesystem::create_directories(lock);
                   WriteBytes(lock / "kept", "someone's");
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pm::testing
