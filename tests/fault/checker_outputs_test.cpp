// The replay checker against faults from outside: a picture's place taken by a FIFO, a link to
// a device or a folder, or on a full disk; and a save cut short in the folder it verifies,
// which may be read-only.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "support/command_outcome.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"

namespace pm::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kReplay = fs::path(GOLDEN_DIR) / "long_chain.Replay";  // scores 80721
constexpr const char* kOldPicture = "the picture that was there before";

// The checker with these arguments, ended after a while should it hang; standard error is read.
CommandOutcome Checker(const std::string& args) {
  return RunCommand("timeout 60 " + std::string(REPLAY_CHECKER) + " " + args + " 2>&1");
}

size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

enum class Place { OldPicture, FullDisk, LinkToDevFull, Fifo, Folder };

struct PictureCase {
  const char* name;
  Place place;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureOutput : public ::testing::TestWithParam<PictureCase> {};

// Fills the file system of folder to the last byte.
::testing::AssertionResult Fill(const fs::path& folder) {
  std::ofstream filler(folder / "filler", std::ios::binary);
  const std::string block(1024, 'x');
  for (int i = 0; i < 64 * 1024 && filler.write(block.data(), static_cast<std::streamsize>(block.size())); ++i)
    filler.flush();
  if (filler) return ::testing::AssertionFailure() << "the disk never filled";
  return ::testing::AssertionSuccess();
}

// Only a new name or a regular file takes a picture, and a picture that cannot be written
// leaves what was there as it was: nothing is truncated, removed, or waited on.
TEST_P(PictureOutput, ReplacesOnlyARegularFileAndKeepsWhatItCannotReplace) {
  const Place place = GetParam().place;
  TempFolder root;
  std::optional<TmpfsMount> disk;
  fs::path folder = root.path();
  if (place == Place::FullDisk) {
    if (!IsRoot()) GTEST_SKIP() << "a full disk of a test's own needs root to mount a tmpfs";
    disk.emplace(root.path() / "disk", 64 * 1024);
    if (!disk->mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << disk->error();
    folder = disk->path();
  }
  const fs::path out = folder / "out.png";
  switch (place) {
    case Place::OldPicture:
    case Place::FullDisk: WriteBytes(out, kOldPicture); break;
    case Place::LinkToDevFull: fs::create_symlink("/dev/full", out); break;
    case Place::Fifo: ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0) << std::strerror(errno); break;
    case Place::Folder: fs::create_directory(out); break;
  }
  if (place == Place::FullDisk) {
    ASSERT_TRUE(Fill(folder));
  }
  const std::set<std::string> before = Listing(folder);

  const CommandOutcome r = Checker("--frame 5 --png '" + out.string() + "' '" + kReplay.string() + "'");
  EXPECT_EQ(Listing(folder), before) << "nothing left beside it";
  if (place == Place::OldPicture) {
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(out).substr(0, 4), "\x89PNG");
    return;
  }
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(Lines(r.out), 1u) << r.out;
  EXPECT_NE(r.out.find("out.png"), std::string::npos) << r.out;
  switch (place) {
    case Place::FullDisk: EXPECT_EQ(ReadBytes(out), kOldPicture); break;
    case Place::LinkToDevFull: EXPECT_EQ(fs::read_symlink(out), "/dev/full"); break;
    case Place::Fifo: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out))); break;
    case Place::Folder: EXPECT_TRUE(fs::is_directory(fs::symlink_status(out))); break;
    case Place::OldPicture: break;
  }
}

INSTANTIATE_TEST_SUITE_P(Places, PictureOutput,
                         ::testing::Values(PictureCase{"OldPicture", Place::OldPicture},
                                           PictureCase{"FullDisk", Place::FullDisk},
                                           PictureCase{"LinkToDevFull", Place::LinkToDevFull},
                                           PictureCase{"Fifo", Place::Fifo}, PictureCase{"Folder", Place::Folder}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder as a save that was killed left it: the game's replay already at its place, the
// new "Rank.Dat" still staged beside the old one, the journal saying what is left to do.
const std::string kOldRanking = [] {
  std::string r = "BEFORE\r\n 5\r\n";
  for (int i = 1; i < 9; ++i) r += "\r\n 0\r\n";
  return r;
}();
const std::string kNewRanking = [] {
  std::string r = "AFTER\r\n 80721\r\n";
  for (int i = 1; i < 9; ++i) r += "\r\n 0\r\n";
  return r;
}();
void CutShortSave(const fs::path& dir) {
  fs::copy_file(kReplay, dir / "Rank0.Replay");
  WriteBytes(dir / "Rank.Dat", kOldRanking);
  WriteBytes(dir / ".Rank.Dat.tmpAbCdEf", kNewRanking);
  WriteBytes(dir / ".pelmarrow.journal",
             "pelmarrow ranking save 1\n"
             "rename .Rank0.Replay.tmpQwErTy Rank0.Replay\n"
             "rename .Rank.Dat.tmpAbCdEf Rank.Dat\n"
             "end\n");
}

// The checker sees the folder as the game's next start will: it finishes the save first,
// under the folder's lock, rather than call the game's own replay a mismatch.
TEST(CheckerVerify, FinishesASaveCutShortFirst) {
  TempFolder dir;
  CutShortSave(dir.path());
  const CommandOutcome r = Checker("--verify '" + dir.path().string() + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("1ST 80721 ok\n", 0), 0u) << r.out;
  EXPECT_EQ(ReadBytes(dir.path() / "Rank.Dat"), kNewRanking);
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"Rank.Dat", "Rank0.Replay"})) << "journal and lock gone";
}

// Where the save cannot be finished (a folder nobody may write into), the checker says so in
// one line and judges nothing: the half-done folder is not what the game ranked.
TEST(CheckerVerify, SaysSoWhenASaveCutShortCannotBeFinished) {
  const ReadOnlyFolder dir(CutShortSave);
  if (!dir.problem().empty()) GTEST_SKIP() << dir.problem();
  const CommandOutcome r = Checker("--verify '" + dir.path().string() + "'");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(Lines(r.out), 1u) << r.out;
  EXPECT_NE(r.out.find("cannot be finished"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(dir.path() / "Rank.Dat"), kOldRanking);
}

}  // namespace
}  // namespace pm::testing
