// Saves that must not touch anything: a "Rank.Dat" that is there but cannot be read (only a
// missing one is an empty ranking) or that a save would not write back whole, a file in the
// way that cannot be replaced, and two replays that are links to one file. Each is refused
// before the first change, in one line naming the file, and the game's replay is kept beside
// the ranking in a file of its own; and a ranking or replay that is a symbolic link stays a
// link while the file it points to is replaced.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

#include "child_process.h"
#include "common/utf8_path.h"
#include "ranked_folder.h"
#include "saved_ranking.h"
#include "store/ranking_save.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

struct RefusalCase {
  const char* name;
  const char* what;
  std::function<void(const std::filesystem::path&)> spoil;
  const char* names;  // the file the line names
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class RefusedSave : public ::testing::TestWithParam<RefusalCase> {};

// Puts text in the place of line index of the folder's "Rank.Dat".
void SetRankLine(const std::filesystem::path& dir, size_t index, const std::string& text) {
  std::string bytes = ReadBytes(dir / kRankFile);
  size_t at = 0;
  for (size_t i = 0; i < index; ++i) at = bytes.find("\r\n", at) + 2;
  bytes.replace(at, bytes.find("\r\n", at) - at, text);
  WriteBytes(dir / kRankFile, bytes);
}

// The replays of places 1 and 2 become links to one file, the first replay's, spelt as given.
void LinkReplaysOneAndTwo(const std::filesystem::path& d, const std::filesystem::path& first,
                          const std::filesystem::path& second) {
  std::filesystem::rename(d / ReplayFileName(1), d / "shared.Replay");
  std::filesystem::remove(d / ReplayFileName(2));
  std::filesystem::create_symlink(first, d / ReplayFileName(1));
  std::filesystem::create_symlink(second, d / ReplayFileName(2));
}

// Nine real games and their replays, spoilt one way; a tenth game above them all through
// name entry, as a player who is not root. The name entry still offers a place (it shows the
// ranking as loading gives it), the save says why it refuses, and no file of the ranking
// changes; the panel that says so is closed with Escape.
TEST_P(RefusedSave, ChangesNoFileAndSaysWhyInOneLine) {
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder folder;
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);  // for the child
  WriteRanking(folder.path(), games, RankingOf(0, 8));
  GetParam().spoil(folder.path());
  const auto before = FolderBytes(folder.path());
  const Outcome o = RunChild([&] {
    HeadlessGame g;
    g.session.scoring.Score = games[11].score;
    g.session.record = games[11].record;
    g.window().PostKeyPress(kTypingStarts + 50, kKeyA);
    g.window().PostKeyPress(kTypingStarts + 100, kKeyEnter);
    g.window().PostKeyPress(kTypingStarts + 1000, kKeyEscape);
    NameEntry(g.session, folder.path());
    return g.window().PendingEvents() == 0 ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(o.status)) << "status " << o.status;
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << "the name was typed and entered, the panel closed";
  const std::string refusal = o.said.substr(0, o.said.find('\n') + 1);
  EXPECT_NE(refusal.find(GetParam().names), std::string::npos) << o.said;
  EXPECT_NE(refusal.find("not saved"), std::string::npos) << o.said;
  const std::filesystem::path kept = folder.path() / "Unsaved1.Replay";
  EXPECT_EQ(o.said.substr(refusal.size()), "pelmarrow: the game's replay is kept in " + Utf8(kept) + "\n");
  auto after = FolderBytes(folder.path());
  EXPECT_EQ(after[Utf8(kept.filename())], games[11].replayBytes);
  after.erase(Utf8(kept.filename()));
  EXPECT_TRUE(SameFiles(after, before));
  std::error_code ec;
  EXPECT_FALSE(std::filesystem::exists(folder.path() / ".pelmarrow.journal", ec));
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, RefusedSave,
    ::testing::Values(
        RefusalCase{"Unreadable", "Rank.Dat that nobody may read",
                    [](const std::filesystem::path& d) { ::chmod((d / kRankFile).c_str(), 0); }, "Rank.Dat"},
        RefusalCase{"RankDatIsAFolder", "Rank.Dat that is a folder",
                    [](const std::filesystem::path& d) {
                      std::filesystem::remove(d / kRankFile);
                      std::filesystem::create_directory(d / kRankFile);
                    },
                    "Rank.Dat"},
        RefusalCase{"RankDatIsAFifo", "Rank.Dat that is a FIFO",
                    [](const std::filesystem::path& d) {
                      std::filesystem::remove(d / kRankFile);
                      ::mkfifo((d / kRankFile).c_str(), 0644);
                    },
                    "Rank.Dat"},
        RefusalCase{"ReplayIsAFolder", "a replay that is a folder",
                    [](const std::filesystem::path& d) {
                      std::filesystem::remove(d / ReplayFileName(5));
                      std::filesystem::create_directory(d / ReplayFileName(5));
                    },
                    "Rank5.Replay"},
        RefusalCase{"ScoreOfLetters", "Rank.Dat whose fourth score is a word",
                    [](const std::filesystem::path& d) { SetRankLine(d, 7, "ten"); }, "line 8 of"},
        RefusalCase{"LinesShifted", "Rank.Dat that lost its third name line",
                    [](const std::filesystem::path& d) {
                      std::string bytes = ReadBytes(d / kRankFile);
                      size_t at = 0;
                      for (int i = 0; i < 4; ++i) at = bytes.find("\r\n", at) + 2;
                      bytes.erase(at, bytes.find("\r\n", at) + 2 - at);
                      WriteBytes(d / kRankFile, bytes);
                    },
                    "line 6 of"},
        RefusalCase{"NameTooLong", "Rank.Dat with a name longer than is kept",
                    [](const std::filesystem::path& d) { SetRankLine(d, 4, std::string(100 * 1024, 'N')); },
                    "line 5 of"},
        RefusalCase{"ReplaysLinkedToOneFile", "two replays that are links to one file",
                    [](const std::filesystem::path& d) { LinkReplaysOneAndTwo(d, "shared.Replay", "shared.Replay"); },
                    "Rank1.Replay and "},
        RefusalCase{"ReplaysLinkedToOneFileSpeltTwoWays", "two replays linked to one file, spelt two ways",
                    [](const std::filesystem::path& d) {
                      LinkReplaysOneAndTwo(d, d / "shared.Replay", "../" + d.filename().string() + "/./shared.Replay");
                    },
                    "Rank1.Replay and "},
        RefusalCase{"ReplayLinkedToTheRanking", "a replay that is a link to Rank.Dat",
                    [](const std::filesystem::path& d) {
                      std::filesystem::remove(d / ReplayFileName(6));
                      std::filesystem::create_symlink(kRankFile, d / ReplayFileName(6));
                    },
                    "Rank.Dat and "}),
    [](const auto& info) { return std::string(info.param.name); });

// A full ranking in data/, with a folder elsewhere/ beside it for what its links point to.
struct LinkedFiles : ::testing::Test {
  LinkedFiles() {
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(elsewhere);
    WriteRanking(dir, games, RankingOf(0, 8));
  }
  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder root;
  const std::filesystem::path dir = root.path() / "data", elsewhere = root.path() / "elsewhere";
};

TEST_F(LinkedFiles, StayLinksAndTheFilesTheyPointToAreReplaced) {
  // Rank.Dat and the first two replays live elsewhere, reached by links (relative and absolute).
  for (const char* name : {kRankFile, "Rank0.Replay", "Rank1.Replay"}) {
    std::filesystem::rename(dir / name, elsewhere / name);
  }
  std::filesystem::create_symlink("../elsewhere/Rank.Dat", dir / kRankFile);
  std::filesystem::create_symlink("../elsewhere/Rank0.Replay", dir / "Rank0.Replay");
  std::filesystem::create_symlink(elsewhere / "Rank1.Replay", dir / "Rank1.Replay");

  ASSERT_EQ(SaveRankedGame(SystemFiles(), dir, games[9].name, games[9].score, games[9].record), SaveResult::Saved);
  for (const char* name : {kRankFile, "Rank0.Replay", "Rank1.Replay"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir / name)) << name << " is still a link";
  }
  EXPECT_EQ(ReadBytes(elsewhere / "Rank0.Replay"), games[9].replayBytes);
  EXPECT_EQ(ReadBytes(elsewhere / "Rank1.Replay"), games[8].replayBytes);
  std::vector<int> ids;
  ASSERT_TRUE(WholeRanking(dir, games, ids));  // read through the links
  EXPECT_EQ(ids, RankingOf(0, 9));
  for (const auto& e : std::filesystem::directory_iterator(elsewhere))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path() << " was left behind";
}

// An entry without a replay moves down onto a place whose replay is a link: the replay it
// points to goes (that place has none now) and the link stays.
TEST_F(LinkedFiles, APlaceLeftWithoutItsReplayKeepsItsLink) {
  std::filesystem::remove(dir / "Rank0.Replay");
  std::filesystem::rename(dir / "Rank1.Replay", elsewhere / "Rank1.Replay");
  std::filesystem::create_symlink("../elsewhere/Rank1.Replay", dir / "Rank1.Replay");

  ASSERT_EQ(SaveRankedGame(SystemFiles(), dir, games[9].name, games[9].score, games[9].record), SaveResult::Saved);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Rank1.Replay")) << "still a link";
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "Rank1.Replay")) << "the entry now there has no replay";
  EXPECT_EQ(ReadBytes(dir / "Rank0.Replay"), games[9].replayBytes);
  EXPECT_EQ(ReadBytes(dir / "Rank2.Replay"), games[7].replayBytes) << "the other replays moved down";
}

// Two replays above the new entry's place may share a file: this save changes neither.
TEST_F(LinkedFiles, ReplaysSharingAFileAboveThePlaceDoNotStopTheSave) {
  std::filesystem::rename(dir / "Rank0.Replay", elsewhere / "shared.Replay");
  std::filesystem::remove(dir / "Rank1.Replay");
  for (const char* name : {"Rank0.Replay", "Rank1.Replay"})
    std::filesystem::create_symlink("../elsewhere/shared.Replay", dir / name);
  const std::string shared = ReadBytes(elsewhere / "shared.Replay");

  // Just above the game at place 5.
  const int32_t score = games[3].score + 1;
  ASSERT_LT(score, games[4].score);
  ASSERT_EQ(SaveRankedGame(SystemFiles(), dir, "X", score, games[9].record), SaveResult::Saved);
  EXPECT_EQ(ReadBytes(elsewhere / "shared.Replay"), shared);
  EXPECT_EQ(ReadBytes(dir / "Rank5.Replay"), games[9].replayBytes);
  EXPECT_EQ(ReadBytes(dir / "Rank6.Replay"), games[3].replayBytes);
}

}  // namespace
}  // namespace pm::testing
