// A ranked game whose save fails is never dropped: the window says so and why, in a panel of
// the game's own, and the game's replay is kept in a file the panel names, one that plays
// back to the game's score. Where trying again can help, Enter tries again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/utf8_path.h"
#include "fault_support.h"
#include "platform/surface.h"
#include "saved_ranking.h"
#include "screens/name_entry.h"
#include "store/ranking_file.h"
#include "verify/replay_check.h"
#include "support/environment.h"
#include "support/forwarding_files.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"
#include "support/panel_text.h"
#include "support/temp_folder.h"
#include "support/window_font.h"

namespace pm::testing {
namespace {

// The system's files with one kind of call refused in the data folder, refusals times (or
// always, at -1).
class RefusingFiles final : public ForwardingFiles {
 public:
  enum class Call { None, Lock, ReadRanking, WriteNewFile };
  RefusingFiles(std::filesystem::path dir, Call call, std::errc error, int refusals = -1)
      : dir_(std::move(dir)), call_(call), error_(error), refusals_(refusals) {}

  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) override {
    if (file.filename() == kRankFile && Refuse(Call::ReadRanking, file, error)) return nullptr;
    return ForwardingFiles::OpenForReading(file, error);
  }
  bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) override {
    return !Refuse(Call::WriteNewFile, file, error) && ForwardingFiles::WriteNewFile(file, content, error);
  }
  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    return Refuse(Call::Lock, lockFile, error) ? nullptr : ForwardingFiles::Lock(lockFile, error);
  }

 private:
  bool Refuse(Call call, const std::filesystem::path& file, std::error_code& error) {
    if (call != call_ || refusals_ == 0 || FolderOf(file).lexically_normal() != dir_.lexically_normal()) return false;
    if (refusals_ > 0) --refusals_;
    error = std::make_error_code(error_);
    return true;
  }
  std::filesystem::path dir_;
  Call call_;
  std::errc error_;
  int refusals_;
};

bool Shows(const Surface& picture, const std::string& text) { return ShowsPanelText(picture, WindowFont(), text); }

// A folder ranked with nine real games, a tenth above them all ending with name entry, and the
// player's settings folder a folder of the test's own.
struct RankedGameEnds {
  explicit RankedGameEnds(RefusingFiles::Call call = RefusingFiles::Call::None, std::errc error = {},
                          int refusals = -1)
      : files(dir, call, error, refusals) {
    WriteRanking(dir, games, RankingOf(0, 8));
    files.settingsFolder = settings.path();
    g.platform.filesImpl = &files;
    g.session.scoring.Score = game().score;
    g.session.record = game().record;
    // The game's own name, "G11", as the ranking of recorded games names it.
    uint32_t t = kTypingStarts;
    for (const char c : game().name) g.window().PostKeyPress(t += 50, static_cast<int16_t>(c));
    g.window().PostKeyPress(t + 50, kKeyEnter);
  }
  const RecordedGame& game() const { return games[11]; }
  // Runs name entry; what it said on standard error.
  std::string Run() {
    StderrCapture capture;
    NameEntry(g.session, dir);
    return capture.Take();
  }
  const Surface& picture() const { return g.session.dev.BackBuffer; }

  const std::vector<RecordedGame>& games = RecordedGames(12);
  TempFolder data, settings;
  const std::filesystem::path dir = data.path();
  RefusingFiles files;
  HeadlessGame g;
};

// The kept replay is the game's, byte for byte, and plays back to the score it ranked with.
::testing::AssertionResult KeptGame(const std::filesystem::path& file, const RecordedGame& game) {
  std::string why;
  if (ReadBytes(file) != game.replayBytes) return ::testing::AssertionFailure() << file << " is not the game's replay";
  const std::optional<std::string> end = ReplayFileEndState(SystemFiles(), file, why);
  if (!end) return ::testing::AssertionFailure() << file << ": " << why;
  if (end->find("\"ranked_score\":" + std::to_string(game.score) + ",") == std::string::npos)
    return ::testing::AssertionFailure() << "plays back to " << *end;
  return ::testing::AssertionSuccess();
}

// The system's temporary folder pointed elsewhere while one lives.
constexpr const char* kTempNames[] = {"TMPDIR", "TMP", "TEMP"};
struct TempFolderIs {
  explicit TempFolderIs(const std::string& folder) {
    for (const char* name : kTempNames) {
      if (const char* v = std::getenv(name)) old.emplace_back(name, v);
      SetEnvironment(name, folder);
    }
  }
  ~TempFolderIs() {
    for (const char* name : kTempNames) ClearEnvironment(name);
    for (const auto& [name, value] : old) SetEnvironment(name.c_str(), value);
  }
  std::vector<std::pair<std::string, std::string>> old;
};

struct FailureCause {
  const char* name;
  RefusingFiles::Call call;
  std::errc error;
  std::function<void(const std::filesystem::path&)> whileTyping;  // what another hand does meanwhile
  const char* reason;  // the panel's line; the error's own words when null
  bool keptInData;     // else in the settings folder
  bool canRetry;
};
void PrintTo(const FailureCause& c, std::ostream* os) { *os << c.name; }

class FailedSave : public ::testing::TestWithParam<FailureCause> {};

TEST_P(FailedSave, TheWindowSaysWhyAndTheReplayIsKept) {
  const FailureCause& c = GetParam();
  RankedGameEnds e(c.call, c.error);
  const auto before = FolderBytes(e.dir);
  if (c.whileTyping) {
    e.g.window().onDoEvents = [&](HeadlessWindow& w) {
      if (w.doEventsCalls == 3) c.whileTyping(e.dir);
    };
  }
  e.g.window().PostKeyPress(kTypingStarts + 2000, kKeyEscape);
  const std::string said = e.Run();
  EXPECT_EQ(e.g.window().PendingEvents(), 0u) << "the panel waited for Escape";

  const std::filesystem::path folder = c.keptInData ? e.dir : e.settings.path();
  const std::filesystem::path kept = folder / "Unsaved1.Replay";
  EXPECT_TRUE(KeptGame(kept, e.game()));
  EXPECT_NE(said.find("kept in " + Utf8(kept) + "\n"), std::string::npos) << said;
  const std::string reason = c.reason ? std::string(c.reason) : std::make_error_code(c.error).message();
  for (const std::string& line : {std::string("The game was not saved:"), reason, std::string("Its replay is kept in"),
                                  std::string("Unsaved1.Replay"),
                                  std::string(c.canRetry ? "Enter: try again   Escape: give up"
                                                         : "Enter: back to the title")})
    EXPECT_TRUE(Shows(e.picture(), line)) << "the window shows \"" << line << "\"";
  EXPECT_FALSE(Shows(e.picture(), c.canRetry ? "Enter: back to the title" : "Enter: try again   Escape: give up"));
  if (!c.whileTyping) {
    auto after = FolderBytes(e.dir);
    after.erase("Unsaved1.Replay");
    EXPECT_TRUE(SameFiles(after, before)) << "the ranking and its replays as they were";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedSave,
    ::testing::Values(
        FailureCause{"FullDisk", RefusingFiles::Call::WriteNewFile, std::errc::no_space_on_device, {}, nullptr,
                     false, true},
        FailureCause{"ReadOnlyFolder", RefusingFiles::Call::WriteNewFile, std::errc::read_only_file_system, {}, nullptr,
                     false, true},
        FailureCause{"UnusableLock", RefusingFiles::Call::Lock, std::errc::too_many_symbolic_link_levels, {}, nullptr,
                     true, true},
        FailureCause{"UnreadableRanking", RefusingFiles::Call::ReadRanking, std::errc::permission_denied, {}, nullptr,
                     true, true},
        FailureCause{"DeletedFolder", RefusingFiles::Call::None, std::errc::no_such_file_or_directory,
                     [](const std::filesystem::path& d) { std::filesystem::remove_all(d); }, nullptr, true, true},
        FailureCause{"NoLongerInTheTopNine", RefusingFiles::Call::None, {},
                     [](const std::filesystem::path& d) {
                       RankingTable higher;
                       for (size_t p = 0; p < 9; ++p) {
                         higher.RankName[p] = "H";
                         higher.RankScore[p] = 1000000 - static_cast<int32_t>(p);
                       }
                       WriteBytes(d / kRankFile, FormatRanking(higher));
                     },
                     "Its score no longer makes the top nine.", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The lock is refused once: Enter tries again, the game is saved at its place, and the kept
// copy, no longer needed, is gone.
TEST(FailedSave, TryingAgainSavesTheGameAndDropsTheKeptCopy) {
  RankedGameEnds e(RefusingFiles::Call::Lock, std::errc::resource_unavailable_try_again, 1);
  e.g.window().PostKeyPress(kTypingStarts + 2000, kKeyEnter);
  const std::string said = e.Run();
  EXPECT_EQ(e.g.window().PendingEvents(), 0u);
  EXPECT_NE(said.find("kept in " + Utf8(e.dir / "Unsaved1.Replay")), std::string::npos) << said;
  std::vector<int> ids;
  ASSERT_TRUE(WholeRanking(e.dir, e.games, ids)) << "no kept copy left beside the ranking";
  EXPECT_EQ(ids, (std::vector<int>{11, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(ReadBytes(e.dir / "Rank0.Replay"), e.game().replayBytes);
}

// Without a data folder or a settings folder that take a file, the panel says the replay
// could not be kept, and why.
TEST(FailedSave, AReplayThatCannotBeKeptIsSaidSo) {
  RankedGameEnds e(RefusingFiles::Call::WriteNewFile, std::errc::no_space_on_device);
  e.files.settingsFolder = e.dir;  // the one folder, full
  e.g.window().PostKeyPress(kTypingStarts + 2000, kKeyEscape);
  // The system's temporary folder is the last resort: pointed at the full one too.
  {
    const TempFolderIs temp(Utf8(e.dir));
    e.Run();
  }
  EXPECT_TRUE(Shows(e.picture(), "Its replay could not be kept:"));
  EXPECT_TRUE(Shows(e.picture(), "No space left on device"));
}

}  // namespace
}  // namespace pm::testing
