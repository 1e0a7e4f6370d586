// The journal of a save: written and read back exactly, and never able to make the game touch
// anything but its own ranking files.
#include "store/save_journal.h"

#include <gtest/gtest.h>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "store/kept_replay.h"
#include "store/ranking_file.h"
#include "store/ranking_save.h"
#include "store/staged_file.h"
#include "store/text_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(SaveJournal, ReadsBackWhatWasWrittenWhateverTheNamesHold) {
  // Files outside the folder (where its links point) are named by absolute paths.
  const std::filesystem::path odd = std::filesystem::absolute("/100% \t\xC3\xA9"),
                              abs = std::filesystem::absolute("/abs");
  const std::vector<JournalStep> steps = {
      {JournalStep::Kind::Rename, "my games/.Rank8.Replay.tmpAbC123", "my games/Rank8.Replay"},
      {JournalStep::Kind::Remove, {}, odd / "Rank3.Replay"},
      {JournalStep::Kind::Rename, abs / ".Rank.Dat.tmpxyz789", abs / "Rank.Dat"},
  };
  const std::string text = FormatJournal("my games", steps);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << "one line a step, a header and an end: " << text;
  EXPECT_EQ(ParseJournal("my games", LinesOf(text)), steps);
}

TEST(SaveJournal, AnythingElseIsNoJournal) {
  for (const char* text : {"", "pelmarrow ranking save 1\nrename a b\n", "something\nend\n",
                           "pelmarrow ranking save 1\nmove a b\nend\n", "pelmarrow ranking save 1\nrename a\nend\n",
                           "pelmarrow ranking save 1\nremove a%G0\nend\n", "pelmarrow ranking save 1\nremove a%4\nend\n",
                           "pelmarrow ranking save 1\nrename a  b\nend\n"}) {
    EXPECT_EQ(ParseJournal("data", LinesOf(text)), std::nullopt) << text;
  }
}

// The files of the folder are named without it, so a save cut short in a folder given as a
// relative path is finished when the game next starts with the folder's absolute path.
TEST(SaveJournal, TheFolderMayBeSpelledOtherwiseWhenTheSaveIsFinished) {
  testing::TempFolder root;
  const std::filesystem::path dir = root.path() / "data";
  // The save is made in "data", seen from the folder above it.
  struct WorkingFolder {
    std::filesystem::path old = std::filesystem::current_path();
    ~WorkingFolder() { std::filesystem::current_path(old); }
  } back;
  std::filesystem::current_path(root.path());
  const std::filesystem::path relative = "data";
  const std::string text = FormatJournal(relative, {{JournalStep::Kind::Rename, relative / ".Rank.Dat.tmpQ1w2E3",
                                                     relative / kRankFile},
                                                    {JournalStep::Kind::Remove, {}, relative / "Rank8.Replay"}});
  EXPECT_EQ(text.find("data"), std::string::npos) << text;
  EXPECT_EQ(ParseJournal(dir, LinesOf(text)),
            (std::vector<JournalStep>{{JournalStep::Kind::Rename, dir / ".Rank.Dat.tmpQ1w2E3", dir / kRankFile},
                                      {JournalStep::Kind::Remove, {}, dir / "Rank8.Replay"}}));

  std::filesystem::create_directories(dir);
  RankingTable table;
  table.RankName[0] = "NEW";
  table.RankScore[0] = 100;
  WriteBytes(dir / ".Rank.Dat.tmpQ1w2E3", FormatRanking(table));
  WriteBytes(dir / "Rank8.Replay", "old");
  WriteBytes(JournalFile(dir), text);
  EXPECT_TRUE(RecoverRanking(SystemFiles(), dir));
  EXPECT_EQ(ReadBytes(dir / kRankFile), FormatRanking(table));
  EXPECT_FALSE(std::filesystem::exists(dir / "Rank8.Replay"));
  EXPECT_FALSE(std::filesystem::exists(JournalFile(dir)));
}

#ifndef _WIN32
// A folder whose ranking files are links into its sibling "t".
struct LinkedFolder {
  testing::TempFolder root;
  std::filesystem::path dir = root.path() / "d", targets = root.path() / "t";
  LinkedFolder() {
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(targets);
    std::filesystem::create_symlink(std::filesystem::path("../t") / kRankFile, dir / kRankFile);
    std::filesystem::create_symlink(std::filesystem::path("../t") / "Rank8.Replay", dir / "Rank8.Replay");
  }
};

// Earlier versions named the files where the links point by the absolute path of the link's
// target as it was read, dots and all; their journals are still finished.
TEST(SaveJournal, AJournalOfAnEarlierVersionIsStillFinished) {
  LinkedFolder f;
  const std::string outside = Utf8(f.dir / ".." / "t");  // the spelling those versions wrote
  WriteBytes(f.targets / ".Rank.Dat.tmpQ1w2E3", "new ranking");
  WriteBytes(f.targets / "Rank8.Replay", "old replay");
  WriteBytes(JournalFile(f.dir), "pelmarrow ranking save 1\nremove " + outside + "/Rank8.Replay\nrename " + outside +
                                     "/.Rank.Dat.tmpQ1w2E3 " + outside + "/Rank.Dat\nend\n");
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(RecoverRanking(SystemFiles(), f.dir));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadBytes(f.targets / kRankFile), "new ranking");
  EXPECT_TRUE(std::filesystem::is_symlink(f.dir / kRankFile));
  EXPECT_FALSE(std::filesystem::exists(f.targets / "Rank8.Replay"));
  EXPECT_FALSE(std::filesystem::exists(JournalFile(f.dir)));
}

// A replay's link to the ranking does not make the ranking a replay that a save may remove.
TEST(SaveJournal, TheRankingIsNoReplayThroughALink) {
  LinkedFolder f;
  std::filesystem::remove(f.dir / "Rank8.Replay");
  std::filesystem::create_symlink(kRankFile, f.dir / "Rank8.Replay");
  using K = JournalStep::Kind;
  EXPECT_NE(RefusedStep(SystemFiles(), f.dir, {{K::Remove, {}, f.targets / kRankFile}}), std::nullopt);
  EXPECT_NE(RefusedStep(SystemFiles(), f.dir, {{K::Remove, {}, f.dir / kRankFile}}), std::nullopt);
  EXPECT_EQ(RefusedStep(SystemFiles(), f.dir, {{K::Remove, {}, f.dir / "Rank7.Replay"}}), std::nullopt);
}
#endif

// A journal that names files other than the folder's own is set aside: the game never
// renames or removes anything on its word, and keeps what it says.
TEST(SaveJournal, AJournalNamingOtherFilesIsSetAside) {
  testing::TempFolder root;
  const std::filesystem::path dir = root.path() / "data";
  std::filesystem::create_directories(dir);
  WriteBytes(root.path() / "precious.txt", "keep me");
  WriteBytes(root.path() / ".precious.txt.tmpAAAAAA", "intruder");
  WriteBytes(dir / ".Rank.Dat.tmpBBBBBB", "not a ranking");
  WriteBytes(dir / kRankFile, FormatRanking(RankingTable{}));
  const std::string rankBefore = ReadBytes(dir / kRankFile);
  const std::string journal =
      FormatJournal(dir, {{JournalStep::Kind::Rename, dir / ".Rank.Dat.tmpBBBBBB", dir / kRankFile},
                          {JournalStep::Kind::Rename, root.path() / ".precious.txt.tmpAAAAAA", root.path() / "precious.txt"},
                          {JournalStep::Kind::Remove, {}, root.path() / "precious.txt"}});
  WriteBytes(JournalFile(dir), journal);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(RecoverRanking(SystemFiles(), dir));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("aside"), std::string::npos) << said;
  EXPECT_EQ(ReadBytes(dir / ".pelmarrow.journal.aside-1"), journal);
  EXPECT_EQ(ReadBytes(root.path() / "precious.txt"), "keep me");
  EXPECT_EQ(ReadBytes(dir / kRankFile), rankBefore) << "not one step of it was taken";
  EXPECT_FALSE(std::filesystem::exists(JournalFile(dir)));
  EXPECT_FALSE(std::filesystem::exists(dir / ".Rank.Dat.tmpBBBBBB")) << "its staged file is swept away";
}

// The start sweeps away what killed programs left of their staged files, the kept replay of
// a failed save among them, and nothing else that merely looks alike.
TEST(SaveJournal, TheStartSweepsTheStagedFilesOfKilledProgramsOnly) {
  testing::TempFolder root;
  const std::filesystem::path dir = root.path();
  WriteBytes(dir / kRankFile, FormatRanking(RankingTable{}));
  const std::string kept = StagedFile::TempPrefix(KeptReplayStagingName(dir)) + "Zz9Yy8";
  const std::string staged = StagedFile::TempPrefix(dir / "Rank3.Replay") + "Aa1Bb2";
  WriteBytes(dir / kept, "half a replay");
  WriteBytes(dir / staged, "half a replay");
  WriteBytes(dir / "Unsaved1.Replay", "a kept replay");
  WriteBytes(dir / ".notes.tmpCc3Dd4", "the player's");
  EXPECT_TRUE(RecoverRanking(SystemFiles(), dir));
  EXPECT_FALSE(std::filesystem::exists(dir / kept));
  EXPECT_FALSE(std::filesystem::exists(dir / staged));
  EXPECT_EQ(ReadBytes(dir / "Unsaved1.Replay"), "a kept replay");
  EXPECT_EQ(ReadBytes(dir / ".notes.tmpCc3Dd4"), "the player's");
}

}  // namespace
}  // namespace pm
