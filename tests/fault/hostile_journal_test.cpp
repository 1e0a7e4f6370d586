// Journals that no save of the game wrote, left in the data folder by hand: each is set aside
// at the next start with one line, not one step of it is taken, the ranking and every file
// outside stay as they were, and the next start and the next save go on as if it had never
// been there.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include "fault_support.h"
#include "ranked_folder.h"
#include "store/ranking_save.h"
#include "store/save_journal.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

namespace fs = std::filesystem;

// One parameterised test carries every case: the case's make function plants what its journal
// refers to and returns the step lines, and the test frames them as a journal. RecoverRanking then
// runs twice on the same folder, followed by one SaveRankedGame. Results are judged by comparing
// bytes with a snapshot of the data folder and with the text of the outside file.
constexpr const char* kOutside = "outside.txt";  // beside the data folder

struct HostileJournalCase {
  // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  // Makes what the journal speaks of in dir (root holds dir and the outside file), and
  // returns the journal's steps, one a line.
  std::function<std::string(const fs::path& dir, const fs::path& root)> make;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HostileJournalCase.
void PrintTo(const HostileJournalCase& c, std::ostream* os) { *os << c.name; }

class HostileJournal : public ::testing::TestWithParam<HostileJournalCase> {};

TEST_P(HostileJournal, IsSetAsideOnceAndChangesNothing) {
  TempFolder folder;
  const fs::path root = folder.path(), dir = root / "data";
  fs::create_directories(dir);
  WriteRankedFolder(dir);
  WriteBytes(root / kOutside, "keep me");
  // Taken before make runs, so a staged file that make puts in dir counts as a difference unless
  // recovery clears it away.
  const auto before = FolderBytes(dir);
  const std::string steps = GetParam().make(dir, root);
  const fs::path journal = JournalFile(dir);
  // A case that has already put something at the journal's path keeps it, and its returned steps
  // go unused. Otherwise the steps get a header and an end line, so "remove Rank.Dat" becomes a
  // journal of three lines.
  if (!fs::exists(journal)) WriteBytes(journal, "pelmarrow ranking save 1\n" + steps + "end\n");
  const bool journalIsFile = fs::is_regular_file(journal);
  const std::string journalBytes = journalIsFile ? ReadBytes(journal) : "";

  StderrCapture first;
  EXPECT_TRUE(RecoverRanking(SystemFiles(), dir));
  const std::string said = first.Take();
  EXPECT_EQ(LineCount(said), 1u) << said;
  EXPECT_NE(said.find("aside"), std::string::npos) << said;
  std::cout << "[ figures  ] " << GetParam().name << ": " << said;

  const fs::path aside = dir / ".pelmarrow.journal.aside-1";
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
  if (journalIsFile) {
    EXPECT_EQ(ReadBytes(aside), journalBytes) << "kept, not removed";
  } else {
    EXPECT_TRUE(fs::is_directory(aside)) << "kept, not removed";
  }
  auto after = FolderBytes(dir);
  // The journal set aside is the one new entry allowed; everything else must match the snapshot.
  after.erase(Utf8(aside.filename()));
  EXPECT_TRUE(SameFiles(after, before));
  EXPECT_TRUE(LoadsAsWritten(dir));
  EXPECT_EQ(ReadBytes(root / kOutside), "keep me");

  StderrCapture second;
  EXPECT_TRUE(RecoverRanking(SystemFiles(), dir));
  EXPECT_EQ(second.Take(), "") << "said once, not at every start";

  StderrCapture saving;
  // 5000 beats the best stored score, 900, so the new game goes in above all nine entries.
  EXPECT_EQ(SaveRankedGame(SystemFiles(), dir, "A", 5000, *MakeRecord(40)), SaveResult::Saved) << saving.Take();
  EXPECT_EQ(ReadBytes(root / kOutside), "keep me");
  // Had the staged link been renamed into place, Rank.Dat would now be a link to the outside file.
  EXPECT_FALSE(fs::is_symlink(dir / kRankFile));
}

// For example, "Rank.Dat" gives ".Rank.Dat.tmpAAAAAA".
std::string Staged(const std::string& of) { return "." + of + ".tmpAAAAAA"; }

INSTANTIATE_TEST_SUITE_P(
    Journals, HostileJournal,
    ::testing::Values(
        HostileJournalCase{"NoJournalAtAll", [](const fs::path&, const fs::path&) { return "hello\n"; }},
        HostileJournalCase{"AFolderInItsPlace",
                           [](const fs::path& dir, const fs::path&) {
                             fs::create_directory(JournalFile(dir));
                             return "";
                           }},
        HostileJournalCase{"RemovesTheRanking", [](const fs::path&, const fs::path&) { return "remove Rank.Dat\n"; }},
        HostileJournalCase{"RemovesAFileOutside",
                           [](const fs::path&, const fs::path& root) {
                             return "remove " + Utf8(root / kOutside) + "\n";
                           }},
        HostileJournalCase{"WritesAFileOutside",
                           [](const fs::path&, const fs::path& root) {
                             // The staged name fits its target, so only the location is wrong; if
                             // the rename were done, the outside file would read "intruder".
                             WriteBytes(root / Staged(kOutside), "intruder");
                             return "rename " + Utf8(root / Staged(kOutside)) + " " + Utf8(root / kOutside) + "\n";
                           }},
        HostileJournalCase{"RenamesAFileThatIsNotStaged",
                           [](const fs::path&, const fs::path&) { return "rename Rank1.Replay Rank.Dat\n"; }},
        HostileJournalCase{"RenamesAnotherFilesStagedName",
                           [](const fs::path& dir, const fs::path&) {
                             // The staged file exists in dir, but its name belongs to Rank1.Replay
                             // while the step targets Rank.Dat.
                             WriteBytes(dir / Staged("Rank1.Replay"), "not a ranking");
                             return "rename " + Staged("Rank1.Replay") + " Rank.Dat\n";
                           }},
        HostileJournalCase{"AStagedLinkToAFileOutside",
                           [](const fs::path& dir, const fs::path& root) {
                             fs::create_symlink(root / kOutside, dir / Staged(kRankFile));
                             return "rename " + Staged(kRankFile) + " Rank.Dat\n";
                           }},
        HostileJournalCase{"AStagedFolder",
                           [](const fs::path& dir, const fs::path&) {
                             fs::create_directory(dir / Staged(kRankFile));
                             return "rename " + Staged(kRankFile) + " Rank.Dat\n";
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pm::testing
