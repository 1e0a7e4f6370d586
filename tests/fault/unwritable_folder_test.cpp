// Name entry into a folder that takes no new file: read-only, or with no space left. The
// player is told once, the game goes on, and the old ranking and replays stay as they were.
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

  const std::string err = EnterGameAboveAll(dir);
  EXPECT_EQ(LineCount(err), 1u) << err;
  EXPECT_NE(err.find(std::strerror(ReadOnlyFolder::WriteError())), std::string::npos) << "says why: " << err;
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
};
void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// With one page left the new replay (3.7 kB) is written and only the ranking fails: the
// replay already written must go too.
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

  const std::string err = EnterGameAboveAll(dir);
  EXPECT_EQ(LineCount(err), 1u) << err;
  EXPECT_NE(err.find(std::strerror(ENOSPC)), std::string::npos) << "says why: " << err;
  EXPECT_TRUE(SameFiles(FolderBytes(dir), before)) << "every file as it was, and no temporary one left";
  EXPECT_TRUE(LoadsAsWritten(dir));
}

INSTANTIATE_TEST_SUITE_P(Space, FullDisk,
                         ::testing::Values(FullDiskCase{"NothingLeft", 0}, FullDiskCase{"RoomForTheReplayOnly", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pm::testing
