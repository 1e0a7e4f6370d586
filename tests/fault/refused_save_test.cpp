// Saves that must not touch anything: a "Rank.Dat" that is there but cannot be read (only a
// missing one is an empty ranking), and a file in the way that cannot be replaced. Each is
// refused before the first change, in one line naming the file, and the game's replay is kept
// beside the ranking in a file of its own; and a ranking or replay that is a symbolic link
// stays a link while the file it points to is replaced.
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
                    "Rank5.Replay"}),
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

}  // namespace
}  // namespace pm::testing
