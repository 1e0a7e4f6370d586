// The program from start-up to "Exit" on the headless platform.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/session.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_font.h"
#include "present/screen.h"
#include "store/ranking_file.h"
#include "store/save_journal.h"
#include "support/file_bytes.h"
#include "support/panel_text.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

struct Program {
  HeadlessPlatform platform{0, kClientWidth, kClientHeight, OpenWindowFont};
  Session session{platform};
  HeadlessWindow& window() { return platform.windowImpl; }
  void Choose(uint32_t tick) {
    window().PostKeyDown(tick, kKeyZ);
    window().PostKeyUp(tick + 150, kKeyZ);
  }
};

// The game's sounds, as the build leaves them beside the program.
const std::vector<std::filesystem::path> kSounds = {PELMARROW_BINARY_DIR};

// The title reveal: 21 x 10 + 100 + 3 x 100 ms.
constexpr uint32_t kTitleShown = 610;

TEST(Startup, ExitEndsTheProgramWritingNoFile) {
  testing::TempFolder dir;
  Program p;
  p.window().PostKeyPress(kTitleShown + 50, kKeyDown);
  p.window().PostKeyPress(kTitleShown + 100, kKeyDown);
  p.Choose(kTitleShown + 150);
  FormLoad(p.session, dir.path(), kSounds);
  EXPECT_EQ(p.session.ScreenSize, 360);
  EXPECT_EQ(p.session.CellSize, 30);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  ASSERT_EQ(p.platform.audioImpl.loaded.size(), 3u);
  EXPECT_EQ(p.platform.audioImpl.loaded[1]->plays, 2) << "the menu moves sound S2.wav";
  EXPECT_EQ(p.platform.audioImpl.loaded[0]->plays, 1) << "the choice sounds S1.wav";
}

// A save cut short after its journal was written is finished before the title menu.
TEST(Startup, ASaveCutShortIsFinishedBeforeTheTitleMenu) {
  testing::TempFolder dir;
  RankingTable t;
  t.RankName[0] = "NEW";
  t.RankScore[0] = 50;
  testing::WriteBytes(dir.path() / kRankFile, FormatRanking(RankingTable{}));
  testing::WriteBytes(dir.path() / ".Rank.Dat.tmpQ1w2E3", FormatRanking(t));
  testing::WriteBytes(JournalFile(dir.path()),
                      FormatJournal(dir.path(), {{JournalStep::Kind::Rename, dir.path() / ".Rank.Dat.tmpQ1w2E3", dir.path() / kRankFile}}));
  Program p;
  p.window().PostKeyPress(kTitleShown + 50, kKeyUp);
  p.Choose(kTitleShown + 150);
  FormLoad(p.session, dir.path(), kSounds);
  EXPECT_EQ(testing::ReadBytes(dir.path() / kRankFile), FormatRanking(t));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only Rank.Dat is left";
}

// A sound that cannot be had is said in the window as well as by the error that ends the
// program: standard error goes nowhere for a game started from the desktop. The panel waits
// for Enter or the window closed, else ends by itself; the program ends for the sound anyway.
TEST(Startup, ASoundThatCannotBeLoadedIsSaidInTheWindow) {
  enum class End { Enter, Close, TimeLimit };
  for (const End end : {End::Enter, End::Close, End::TimeLimit}) {
    SCOPED_TRACE(static_cast<int>(end));
    Program p;
    if (end == End::Enter) p.window().PostKeyPress(1000, kKeyEnter);
    if (end == End::Close) p.window().PostClose(1000);
    const uint32_t start = p.platform.clockImpl.GetTickCount();
    EXPECT_THROW(ShowWindow(p.session, {}), PlatformError);
    const uint32_t took = p.platform.clockImpl.GetTickCount() - start;
    EXPECT_GE(took, end == End::TimeLimit ? 8000u : 1000u);
    EXPECT_LT(took, end == End::TimeLimit ? 8300u : 1100u);  // after the panel's opening
    for (const char* line : {"The game cannot start:", "sound file S1.wav: not found in no folder", "Enter: end"})
      EXPECT_TRUE(testing::ShowsPanelText(p.session.dev.BackBuffer, p.platform.font(), line)) << line;
  }
}

TEST(Startup, ClosingTheWindowEndsTheProgramAtTheNextEventPass) {
  Program p;
  p.window().PostClose(kTitleShown + 50);
  EXPECT_THROW(FormLoad(p.session, ".", kSounds), WindowClosed);
}

TEST(Startup, ClosingDuringAGameEndsItWithoutRanking) {
  testing::TempFolder dir;
  Program p;
  p.Choose(kTitleShown + 50);
  p.window().PostClose(30000);
  EXPECT_THROW(FormLoad(p.session, dir.path(), kSounds), WindowClosed);
  EXPECT_GT(p.session.TimeLeft, 3000);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Startup, AGameEndsWithNameEntryAndTheTitleMenuReturns) {
  testing::TempFolder dir;
  {
    // Nine entries below any score a game can end with, so this game is ranked first.
    std::ofstream f(dir.path() / "Rank.Dat", std::ios::binary);
    for (int i = 0; i < 9; ++i) f << "OLD" << i << "\r\n-1\r\n";
  }
  Program p;
  p.Choose(kTitleShown + 50);
  // 3600 frames of 50 ms, then the wipe: the typing loop runs well before 190 s.
  p.window().PostKeyPress(190000, kKeyA);
  p.window().PostKeyPress(190100, kKey0 + 7);
  p.window().PostKeyPress(190200, kKeyEnter);
  // The title menu is shown afresh; Up wraps to "Exit".
  p.window().PostKeyPress(192000, kKeyUp);
  p.Choose(192100);
  FormLoad(p.session, dir.path(), kSounds);

  std::ifstream f(dir.path() / "Rank.Dat", std::ios::binary);
  std::stringstream text;
  text << f.rdbuf();
  EXPECT_EQ(text.str().substr(0, 5), "A7\r\n ");
  EXPECT_NE(text.str().find("OLD0\r\n-1\r\n"), std::string::npos);
  EXPECT_EQ(text.str().find("OLD8"), std::string::npos) << "the ninth drops out";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Rank0.Replay"));
}

}  // namespace
}  // namespace pm
