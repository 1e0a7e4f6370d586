// Reading lines with bounded memory, and replacing a file in one step.
#include "store/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"

namespace pm {
namespace {

using Lines = std::vector<std::string>;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Drops the error code, so these tests tell apart a list of lines and nullopt, not the reason for
// a failure.
std::optional<Lines> Read(const std::filesystem::path& file, size_t maxLines, size_t maxLineBytes) {
  std::error_code error;
  return ReadLines(SystemFiles(), file, maxLines, maxLineBytes, error);
}

// Lists the bare names directly inside the folder, without going into subfolders. A set gives them
// a fixed order, so two listings compare equal whatever order the directory iterator uses, and a
// forgotten temporary file shows up as one name too many.
std::set<std::string> Entries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(ReadLines, LineEndsCapsAndLimits) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t maxLines;
    size_t maxLineBytes;
    Lines expected;
  };
  // In the mixed case the first CR ends "a", the CR LF after it ends an empty line, one LF ends
  // "b", the next ends another empty line, and "c" runs to the end of the file. The NUL case gives
  // its length, 5, because a string built from the bare literal would stop at the NUL.
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", 10, 100, {"a", "b"}},
      {"LF alone", "a\nb\n", 10, 100, {"a", "b"}},
      {"CR alone", "a\rb\r", 10, 100, {"a", "b"}},
      {"mixed, with empty lines", "a\r\r\nb\n\nc", 10, 100, {"a", "", "b", "", "c"}},
      {"last line without its end", "a\r\nb", 10, 100, {"a", "b"}},
      {"empty file", "", 10, 100, {}},
      {"one empty line", "\r\n", 10, 100, {""}},
      {"NUL bytes kept", std::string("a\0b\r\n", 5), 10, 100, {std::string("a\0b", 3)}},
      {"long line cut, next line read", "abcdef\r\ngh", 10, 3, {"abc", "gh"}},
      {"CR LF right after the cap is one end", "abc\r\nxy", 10, 3, {"abc", "xy"}},
      {"stops after maxLines", "a\nb\nc\n", 2, 100, {"a", "b"}},
  };
  TempFolder folder;
  const auto file = folder.path() / "lines.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(file, c.bytes);
    const std::optional<Lines> lines = Read(file, c.maxLines, c.maxLineBytes);
    // Stops the test before the optional is dereferenced; a wrong list alone lets the other cases
    // still run.
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, c.expected);
  }
}

// With n = 4095 the CR is byte 4095, the last of a 4096-byte read, and the LF opens the next read.
// A reader that forgot the CR between reads would report an extra empty line before "y".
TEST(ReadLines, LineEndSplitAcrossReadsAndLinesLongerThanAnyRead) {
  TempFolder folder;
  const auto file = folder.path() / "lines.txt";
  // The CR LF falls on the border of any power-of-two read size up to 256 KiB.
  for (const size_t n : {4095u, 8191u, 16383u, 32767u, 65535u, 65536u, 131071u, 262143u}) {
    SCOPED_TRACE(n);
    WriteBytes(file, std::string(n, 'x') + "\r\ny\rz");
    // Ten lines of eight bytes cannot reach past the first line: reading stops there.
    EXPECT_EQ(Read(file, 10, 8), (Lines{"xxxxxxxx"}));
    // The cap is one byte above the longest line, so nothing is cut and the lines after it are
    // reached.
    const std::optional<Lines> whole = Read(file, 10, n + 1);
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->size(), 3u);
    // Compared inside EXPECT_TRUE so that a failure prints the length, not up to 262143 letters.
    EXPECT_TRUE((*whole)[0] == std::string(n, 'x')) << "a line of " << (*whole)[0].size() << " bytes";
    EXPECT_EQ((*whole)[1], "y");
    EXPECT_EQ((*whole)[2], "z");
  }
}

// An empty file gives an empty list, so nullopt is kept for a file that could not be read.
TEST(ReadLines, NothingWhenTheFileCannotBeRead) {
  TempFolder folder;
  EXPECT_EQ(Read(folder.path() / "missing.txt", 10, 100), std::nullopt);
  EXPECT_EQ(Read(folder.path(), 10, 100), std::nullopt);  // a folder is not a file
}

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNothingElse) {
  TempFolder folder;
  const auto file = folder.path() / "Rank.Dat";
  WriteBytes(file, "old contents that are longer");
  // Six bytes: "new", CR, LF and a NUL. They must arrive unchanged, and since the old contents
  // were longer, a write over them that did not shorten the file would leave a tail.
  ASSERT_TRUE(WriteFileAtomically(SystemFiles(), file, std::string("new\r\n\0", 6)));
  EXPECT_EQ(ReadBytes(file), std::string("new\r\n\0", 6));
  EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"Rank.Dat"}));
}

TEST(WriteFileAtomically, FailureKeepsEverythingAndSaysWhyOnOneLine) {
  TempFolder folder;
  WriteBytes(folder.path() / "keep.txt", "kept");
  // A folder cannot be renamed over, even by root: the rename fails after the temporary exists.
  std::filesystem::create_directory(folder.path() / "Rank.Dat");
  WriteBytes(folder.path() / "Rank.Dat" / "inside", "x");
  // Taken after the setup, so it holds keep.txt and the folder Rank.Dat. Both targets must leave
  // exactly these names.
  const std::set<std::string> before = Entries(folder.path());
  // The first target fails because its parent folder does not exist, the second only at the
  // rename.
  for (const auto& target : {folder.path() / "no-folder" / "Rank.Dat", folder.path() / "Rank.Dat"}) {
    SCOPED_TRACE(target.string());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFileAtomically(SystemFiles(), target, "new"));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(target.string()), std::string::npos) << said;
    // One newline in all: the path and the reason share a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(Entries(folder.path()), before);
    EXPECT_EQ(ReadBytes(folder.path() / "keep.txt"), "kept");
  }
}

TEST(WriteFileAtomically, ReadOnlyFolderKeepsTheOldFile) {
  const testing::ReadOnlyFolder folder([](const std::filesystem::path& dir) { WriteBytes(dir / "Rank.Dat", "old"); });
  // Where the folder could not be set up as needed, the test is skipped with the reason instead of
  // failing.
  if (!folder.problem().empty()) GTEST_SKIP() << folder.problem();
  const auto file = folder.path() / "Rank.Dat";
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteFileAtomically(SystemFiles(), file, "new"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The message must contain the system's own text for the error that writing in this folder
  // gives.
  EXPECT_NE(said.find(std::strerror(testing::ReadOnlyFolder::WriteError())), std::string::npos) << said;
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(Entries(folder.path()), (std::set<std::string>{"Rank.Dat"}));
}

}  // namespace
}  // namespace pm
