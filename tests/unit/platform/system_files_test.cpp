// This system's files, as the save and the loaders use them: names in any script, files that
// are no regular files, replacing a file another handle is reading, one lock at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// A device, which every system has and which is no file to read.
#ifdef _WIN32
const std::filesystem::path kDevice = "NUL";
#else
const std::filesystem::path kDevice = "/dev/null";
#endif

std::string ReadAll(Files& files, const std::filesystem::path& file) {
  std::error_code ec;
  const std::unique_ptr<InputFile> in = files.OpenForReading(file, ec);
  if (!in) return "cannot open: " + ec.message();
  std::string bytes;
  char chunk[256];
  for (std::ptrdiff_t n; (n = in->Read(chunk, sizeof chunk, ec)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

TEST(SystemFiles, NamesInAnyScriptAreMadeListedAndReadAsUtf8) {
  Files& files = SystemFiles();
  TempFolder root;
  const std::string folderName = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF \xC3\xA9t\xC3\xA9";  // "データ été"
  const std::string fileName = "\xE5\x90\x8D\xE5\x89\x8D.Replay";                              // "名前.Replay"
  const std::filesystem::path dir = root.path() / PathFromUtf8(folderName) / PathFromUtf8(folderName);
  std::error_code ec;
  ASSERT_TRUE(files.MakeFolder(dir, ec)) << ec.message();
  EXPECT_TRUE(files.MakeFolder(dir, ec)) << "a folder that is there already is fine";
  const std::filesystem::path file = dir / PathFromUtf8(fileName);
  ASSERT_TRUE(files.WriteNewFile(file, "bytes\r\n", ec)) << ec.message();

  EXPECT_EQ(files.List(dir, ec), std::vector<std::string>{fileName});
  EXPECT_EQ(files.List(root.path(), ec), std::vector<std::string>{folderName});
  EXPECT_EQ(ReadAll(files, file), "bytes\r\n");
  EXPECT_EQ(files.Kind(file, ec), FileKind::Regular);
  EXPECT_EQ(files.FinalName(file, ec), file) << "no link: the name itself";
  EXPECT_EQ(Utf8(file.filename()), fileName);
  EXPECT_FALSE(ec) << ec.message();
}

TEST(SystemFiles, WhatIsNoRegularFileIsToldApart) {
  Files& files = SystemFiles();
  TempFolder folder;
  WriteBytes(folder.path() / "file", "x");
  std::error_code ec;
  EXPECT_EQ(files.Kind(folder.path() / "missing", ec), FileKind::Missing);
  EXPECT_EQ(files.Kind(folder.path() / "missing" / "below", ec), FileKind::Missing);
  EXPECT_EQ(files.Kind(folder.path(), ec), FileKind::Directory);
  EXPECT_EQ(files.Kind(kDevice, ec), FileKind::Other);
  EXPECT_FALSE(ec) << ec.message();

  const struct {
    std::filesystem::path file;
    std::error_code error;
  } refused[] = {
      {folder.path() / "missing", std::make_error_code(std::errc::no_such_file_or_directory)},
      {folder.path(), std::make_error_code(std::errc::is_a_directory)},
      {kDevice, NotARegularFile()},
  };
  for (const auto& r : refused) {
    std::error_code error;
    EXPECT_EQ(files.OpenForReading(r.file, error), nullptr) << r.file;
    EXPECT_EQ(error, r.error) << r.file << ": " << error.message();
  }

  EXPECT_FALSE(files.MakeFolder(folder.path() / "file", ec));
  EXPECT_EQ(ec, std::errc::not_a_directory);
}

TEST(SystemFiles, NewFilesLinksAndRemovalsKeepWhatIsThere) {
  Files& files = SystemFiles();
  TempFolder folder;
  const std::filesystem::path a = folder.path() / "a", b = folder.path() / "b";
  std::error_code ec;
  ASSERT_TRUE(files.WriteNewFile(a, "first", ec));
  EXPECT_FALSE(files.WriteNewFile(a, "second", ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(ReadBytes(a), "first");

  ec.clear();
  ASSERT_TRUE(files.Link(a, b, ec)) << ec.message();
  EXPECT_EQ(ReadBytes(b), "first");
  EXPECT_FALSE(files.Link(a, b, ec));
  EXPECT_EQ(ec, std::errc::file_exists);

  ec.clear();
  EXPECT_TRUE(files.Remove(b, ec));
  EXPECT_TRUE(files.Remove(b, ec)) << "gone already: still true";
  EXPECT_EQ(files.List(folder.path(), ec), std::vector<std::string>{"a"});
  EXPECT_TRUE(files.SyncFolder(folder.path(), ec));
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(files.SyncFolder(folder.path() / "missing", ec));
}

// A file another library wrote by its name is flushed by that name, while a reader has it
// open too; a missing one is said to be missing.
TEST(SystemFiles, AFileWrittenByNameIsFlushedByName) {
  Files& files = SystemFiles();
  TempFolder folder;
  const std::filesystem::path file = folder.path() / "video.mkv.tmp";
  WriteBytes(file, "written elsewhere");
  std::error_code ec;
  const std::unique_ptr<InputFile> reader = files.OpenForReading(file, ec);
  ASSERT_TRUE(reader) << ec.message();
  EXPECT_TRUE(files.SyncFile(file, ec)) << ec.message();
  EXPECT_EQ(ReadBytes(file), "written elsewhere");

  EXPECT_FALSE(files.SyncFile(folder.path() / "missing", ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory) << ec.message();
}

// A second copy of the game may be reading "Rank.Dat" at the moment the save replaces it.
TEST(SystemFiles, AFileIsReplacedWhileAnotherHandleReadsIt) {
  Files& files = SystemFiles();
  TempFolder folder;
  const std::filesystem::path target = folder.path() / "Rank.Dat", staged = folder.path() / ".Rank.Dat.tmpABCDEF";
  WriteBytes(target, "old ranking");
  WriteBytes(staged, "new ranking");
  std::error_code ec;
  std::unique_ptr<InputFile> reader = files.OpenForReading(target, ec);
  ASSERT_NE(reader, nullptr) << ec.message();
  // The reader lets go a moment later, as a load does.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char bytes[3];
    std::error_code readError;
    EXPECT_EQ(reader->Read(bytes, sizeof bytes, readError), 3) << "the old file is still read";
    EXPECT_EQ(std::string(bytes, 3), "old");
    reader.reset();
  });
  const bool replaced = files.Replace(staged, target, ec);
  release.join();
  EXPECT_TRUE(replaced) << ec.message();
  EXPECT_EQ(ReadBytes(target), "new ranking");
  EXPECT_EQ(files.List(folder.path(), ec), std::vector<std::string>{"Rank.Dat"});
}

TEST(SystemFiles, OneLockAtATimeWithoutWaitingAndItsFileGoesWithIt) {
  Files& files = SystemFiles();
  TempFolder folder;
  const std::filesystem::path lockFile = folder.path() / ".pelmarrow.lock";
  std::error_code ec;
  std::unique_ptr<FileLock> first = files.Lock(lockFile, ec);
  ASSERT_NE(first, nullptr) << ec.message();
  // Another handle, as another process would have, finds it held and does not wait.
  std::error_code busy;
  EXPECT_EQ(files.Lock(lockFile, busy), nullptr);
  EXPECT_EQ(busy, std::errc::device_or_resource_busy) << busy.message();
  first.reset();
  EXPECT_EQ(files.List(folder.path(), ec), std::vector<std::string>{}) << "no lock file at rest";
  std::unique_ptr<FileLock> second = files.Lock(lockFile, ec);
  EXPECT_NE(second, nullptr) << ec.message();
  second.reset();

  EXPECT_EQ(files.Lock(folder.path() / "missing" / ".pelmarrow.lock", ec), nullptr);
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

// A folder at the lock's name is nothing the game makes: an empty one is replaced by the lock
// file, one with files in it is left as it is and refused.
TEST(SystemFiles, AFolderAtTheLocksNameIsReplacedOnlyWhenEmpty) {
  Files& files = SystemFiles();
  TempFolder folder;
  const std::filesystem::path lockFile = folder.path() / ".pelmarrow.lock";
  std::filesystem::create_directory(lockFile);
  std::error_code ec;
  std::unique_ptr<FileLock> lock = files.Lock(lockFile, ec);
  ASSERT_NE(lock, nullptr) << ec.message();
  lock.reset();
  EXPECT_EQ(files.List(folder.path(), ec), std::vector<std::string>{});

  std::filesystem::create_directory(lockFile);
  WriteBytes(lockFile / "kept", "someone's");
  EXPECT_EQ(files.Lock(lockFile, ec), nullptr);
  EXPECT_EQ(ec, std::errc::directory_not_empty) << ec.message();
  EXPECT_EQ(ReadBytes(lockFile / "kept"), "someone's");
}

TEST(SystemFiles, TheProgramFolderHoldsThisProgram) {
  const std::filesystem::path folder = SystemFiles().ProgramFolder();
  ASSERT_FALSE(folder.empty());
  std::error_code ec;
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    found |= e.path().stem() == "platform_tests";
  EXPECT_TRUE(found) << folder;
#ifdef _WIN32
  std::string why;
  const std::filesystem::path data = SystemFiles().DataFolder(why);
  EXPECT_EQ(data.filename(), "Pelmarrow") << why;
  EXPECT_TRUE(std::filesystem::is_directory(data.parent_path())) << "%APPDATA% is there: " << data;
#endif
}

}  // namespace
}  // namespace pm
