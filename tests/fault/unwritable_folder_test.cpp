// Name entry into a folder that takes no new file: read-only, or with no space left. The
// player is told why, the game goes on, the old ranking and replays stay as they were, and the
// game's replay is kept in the player's settings folder.
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "child_process.h"
#include "ranked_folder.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

TEST(ReadOnly, NameEntryReturnsSaysSoOnceAndChangesNoFile) {
  const ReadOnlyFolder folder(WriteRankedFolder);
  if (!folder.problem().empty()) GTEST_SKIP() << folder.problem();
  const std::filesystem::path& dir = folder.path();
  const auto before = FolderBytes(dir);
  ASSERT_EQ(before.size(), 10u);

  const TempFolder settings;
  const std::string err = EnterGameAboveAll(dir, settings.path());
  EXPECT_EQ(LineCount(err), 2u) << err;
  EXPECT_NE(err.find(std::strerror(ReadOnlyFolder::WriteError())), std::string::npos) << "says why: " << err;
  EXPECT_EQ(ReadBytes(settings.path() / "Unsaved1.Replay"), FormatReplay(*MakeRecord(40)));
  EXPECT_TRUE(SameFiles(FolderBytes(dir), before));
  EXPECT_TRUE(LoadsAsWritten(dir));
}

// Fills the file system of file to its last byte, then frees pagesLeft pages of it again.
::testing::AssertionResult FillDisk(const std::filesystem::path& file, long pagesLeft) {
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (fd.get() < 0) return ::testing::AssertionFailure() << "cannot create the filler: " << std::strerror(errno);
  std::vector<char> chunk(64 * 1024, 'f');
  size_t step = chunk.size();
  off_t size = 0;
  for (;;) {
    const ssize_t n = ::write(fd.get(), chunk.data(), step);
    if (n > 0) {
      size += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != ENOSPC) return ::testing::AssertionFailure() << "filler: " << std::strerror(errno);
    if (step == 1) break;
    step = 1;  // down to the last byte
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pagesLeft > 0 && ::ftruncate(fd.get(), size - pagesLeft * page) != 0) {
    return ::testing::AssertionFailure() << "cannot shorten the filler: " << std::strerror(errno);
  }
  struct statvfs fs {};
  if (::statvfs(file.parent_path().c_str(), &fs) != 0) return ::testing::AssertionFailure() << "statvfs";
  const auto free = static_cast<long>(fs.f_bavail * fs.f_frsize);
  if (free != pagesLeft * page) {
    return ::testing::AssertionFailure() << free << " bytes free, not " << pagesLeft * page;
  }
  return ::testing::AssertionSuccess();
}

struct FullDiskCase {
  const char* name;
  long pagesLeft;
  bool keptInTheFolder;  // the kept replay fits where the save did not
};
void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// With one page left the new replay (3.7 kB) is written and only the ranking fails: the
// replay already written must go too, and the game is kept in that page.
TEST_P(FullDisk, NameEntrySaysSoOnceAndLeavesNoFileBehind) {
  if (!IsRoot()) GTEST_SKIP() << "a disk to fill needs a tmpfs of its own, which only root may mount";
  TempFolder root;
  TmpfsMount mount(root.path() / "game", 64 * 1024);
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs: " << mount.error();
  const std::filesystem::path& dir = mount.path();
  WriteRankedFolder(dir);
  ASSERT_TRUE(FillDisk(dir / "filler", GetParam().pagesLeft));
  const auto before = FolderBytes(dir);
  ASSERT_EQ(before.size(), 11u);

  const TempFolder settings;
  const std::string err = EnterGameAboveAll(dir, settings.path());
  EXPECT_EQ(LineCount(err), 2u) << err;
  EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << "says why: " << err;
  const std::filesystem::path kept = (GetParam().keptInTheFolder ? dir : settings.path()) / "Unsaved1.Replay";
  EXPECT_EQ(ReadBytes(kept), FormatReplay(*MakeRecord(40)));
  auto after = FolderBytes(dir);
  after.erase("Unsaved1.Replay");
  EXPECT_TRUE(SameFiles(after, before)) << "every file as it was, and no temporary one left";
  EXPECT_TRUE(LoadsAsWritten(dir));
}

INSTANTIATE_TEST_SUITE_P(Space, FullDisk,
                         ::testing::Values(FullDiskCase{"NothingLeft", 0, false},
                                           FullDiskCase{"RoomForTheReplayOnly", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pm::testing
