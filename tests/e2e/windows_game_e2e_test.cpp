// The Windows game, pelmarrow.exe, under wine on a private X server: what a player sees and
// does, as the Linux game's tests do it. PELMARROW_WINDOWS_GAME names the folder pelmarrow.exe
// is in (scripts/test-windows.sh gives the unpacked package); without it the tests skip.
#include <algorithm>
#include <vector>

#include "windows_game.h"

namespace pm::e2e {
namespace {

const ::testing::Environment* const kWineSession = ::testing::AddGlobalTestEnvironment(new WineSession);

// The client area inside the frame wine draws around it in its virtual desktop: the frame's
// sides and bottom are as wide as each other, its top holds the caption as well.
struct ClientArea {
  int x = 0, y = 0;
};

TEST_F(WindowsGame, CaptionClientSizeTitlePanelAndExit) {
  Start();
  EXPECT_EQ(WindowTitle(x.display(), window), kCaption);
  Sleep(1500ms);  // the panel grows and reveals its items
  const Screenshot shot = Capture(x.display(), window);
  const int border = (shot.width - 431) / 2;
  const ClientArea c{border, shot.height - 363 - border};
  ASSERT_EQ(shot.width, 431 + 2 * border) << "frame sides of one width";
  ASSERT_GT(border, 0);
  ASSERT_GT(c.y, border) << "a caption above the client area";
  // The client area is 431 x 363: black at its corners and along its edges, the frame's
  // colours just outside them.
  for (const auto& [px, py] : {std::pair{0, 0}, {430, 0}, {0, 362}, {430, 362}, {215, 0}, {0, 180}, {430, 180}, {215, 362}})
    EXPECT_EQ(shot.At(c.x + px, c.y + py), 0u) << "client pixel " << px << "," << py;
  for (const auto& [px, py] : {std::pair{-1, 180}, {431, 180}, {215, 363}, {215, -1}})
    EXPECT_NE(shot.At(c.x + px, c.y + py), 0u) << "frame pixel " << px << "," << py;

  // The title menu's panel, as on Linux: from (10, 10) to (350, 350) of the picture centred at
  // (36, 2), outlined white and filled 0xC08080.
  const int ox = c.x + 36, oy = c.y + 2;
  EXPECT_EQ(shot.At(ox + 10, oy + 10), 0xFFFFFFu);
  EXPECT_EQ(shot.At(ox + 349, oy + 349), 0xFFFFFFu);
  EXPECT_EQ(shot.At(ox + 12, oy + 340), 0x8080C0u) << "fill, as red 0x80, green 0x80, blue 0xC0";
  EXPECT_EQ(shot.At(ox + 9, oy + 9), 0u);
  EXPECT_EQ(shot.At(ox + 350, oy + 350), 0u);

  ExitFromTheTitleMenu();
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_directory(dataDir)) << "the game made its data folder";
  EXPECT_TRUE(std::filesystem::is_empty(dataDir, ec)) << "and wrote nothing into it";
  ExpectOnlyTheAudioWarning();
}

// A whole game: a few moves, the rest of the three minutes waited out, a name typed. The
// ranking and the replay are written as on Linux, and the Linux replay checker verifies them.
TEST_F(WindowsGame, PlayAndRank) {
  WriteNineLowEntries(dataDir);
  Start();
  PlayAGameAndTypeABC();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(std::filesystem::exists(dataDir / "Rank0.Replay")) << "nothing saved before Enter";
  Key("Return");
  Sleep(500ms);

  ExpectRankedFirstAsABC(dataDir);
  if (HasFatalFailure()) return;
  const std::vector<std::string> rank = CrLfLines(dataDir / "Rank.Dat");
  // The Linux checker plays the Windows game's replay to the score it ranked.
  const std::filesystem::path verify = folder.path / "verify.txt";
  EXPECT_EQ(std::system(("'" + std::string(PELMARROW_BINARY_DIR) + "/pelmarrow-replay' --verify '" + dataDir.string() +
                         "' >'" + verify.string() + "'")
                            .c_str()),
            0);
  EXPECT_EQ(FileText(verify).rfind("1ST " + rank[1].substr(rank[1].find_first_not_of(' ')) + " ok\n", 0), 0u)
      << FileText(verify);

  Sleep(1200ms);  // the title menu again
  ExitFromTheTitleMenu();
  ExpectOnlyTheAudioWarning();
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dataDir)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Rank.Dat", "Rank0.Replay"})) << "nothing else is left";
}

}  // namespace
}  // namespace pm::e2e
