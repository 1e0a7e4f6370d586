// Files that are no regular files where the game expects one, or that cannot be read: a FIFO,
// a link to /dev/zero, a folder, a socket, a file nobody may read, and (a regular file, but
// the largest there can be) 8 GiB of nothing. As "Rank.Dat", as a replay and as a sound, each
// is refused at once with one line naming it, never waited on, and the window still closes;
// the replay checker refuses it too, when it plays it and when it verifies a ranking with it.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>

#include "child_process.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/sdl/sdl_platform.h"
#include "ranked_folder.h"
#include "screens/ranking_view.h"
#include "support/game_window.h"
#include "support/headless_game.h"
#include "support/temp_folder.h"

namespace pm::testing {
namespace {

enum class Kind { Fifo, LinkToDevZero, Folder, Socket, Unreadable, Sparse8GiB };

struct OddFileCase {
  const char* name;
  Kind kind;
};
void PrintTo(const OddFileCase& c, std::ostream* os) { *os << c.name; }

::testing::AssertionResult Make(const std::filesystem::path& file, Kind kind) {
  std::filesystem::remove(file);
  int rc = 0;
  switch (kind) {
    case Kind::Fifo: rc = ::mkfifo(file.c_str(), 0644); break;
    case Kind::LinkToDevZero: rc = ::symlink("/dev/zero", file.c_str()); break;
    case Kind::Folder: rc = ::mkdir(file.c_str(), 0755); break;
    case Kind::Socket: {
      Fd s(::socket(AF_UNIX, SOCK_STREAM, 0));
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
      rc = ::bind(s.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
      break;
    }
    case Kind::Unreadable:
      WriteBytes(file, "X\r\n 100\r\n");
      rc = ::chmod(file.c_str(), 0);
      break;
    case Kind::Sparse8GiB: {
      Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
      rc = fd.get() < 0 ? -1 : ::ftruncate(fd.get(), off_t{8} << 30);
      break;
    }
  }
  if (rc == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "cannot make " << file << ": " << std::strerror(errno);
}

// Up to "Exit" of the ranking view: Up, then Z held, once the panel has opened; then the
// window is closed.
constexpr uint32_t kPanelOpen = 1500;
void ChooseExitThenClose(HeadlessWindow& w) {
  w.PostKeyPress(kPanelOpen, kKeyUp);
  w.PostKeyDown(kPanelOpen + 100, kKeyZ);
  w.PostKeyUp(kPanelOpen + 300, kKeyZ);
  w.PostClose(kPanelOpen + 400);
}
void ChooseFirstThenClose(HeadlessWindow& w) {
  w.PostKeyDown(kPanelOpen, kKeyZ);
  w.PostKeyUp(kPanelOpen + 200, kKeyZ);
  w.PostClose(kPanelOpen + 300);
}

// The ranking view over the folder, then the close: 0 when the close ended the program.
int ViewThenClose(const std::filesystem::path& dir, void (*keys)(HeadlessWindow&)) {
  HeadlessGame g;
  keys(g.window());
  try {
    ViewRanking(g.session, dir);
    // Back at the title menu, which lets the window's events in as it waits.
    for (int pass = 0; pass < 1000; ++pass) {
      g.session.DoEvents();
      g.platform.clockImpl.Sleep(10);
    }
  } catch (const WindowClosed&) {
    return 0;
  }
  return 1;
}

bool Refused(Kind kind) { return kind != Kind::Sparse8GiB; }

class OddFile : public ::testing::TestWithParam<OddFileCase> {
 protected:
  void SetUp() override {
    // Open to the unprivileged user the children run as.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  }
  void Expect(const Outcome& o, const std::string& name, bool refused) {
    ASSERT_FALSE(WIFSIGNALED(o.status)) << "it hung or crashed: signal " << WTERMSIG(o.status);
    ASSERT_TRUE(WIFEXITED(o.status));
    EXPECT_EQ(LineCount(o.said), refused ? 1u : 0u) << o.said;
    if (refused) {
      EXPECT_NE(o.said.find(name), std::string::npos) << o.said;
    }
    std::cout << "[ figures  ] " << GetParam().name << " as " << name << ": " << o.ms << " ms\n";
  }
  TempFolder folder;
};

TEST_P(OddFile, AsRankDatShowsAnEmptyRankingAndTheWindowCloses) {
  ASSERT_TRUE(Make(folder.path() / kRankFile, GetParam().kind));
  const Outcome o = RunChild([&] { return ViewThenClose(folder.path(), ChooseExitThenClose); });
  Expect(o, kRankFile, Refused(GetParam().kind));
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << "the window closed; " << o.said;
}

TEST_P(OddFile, AsAReplayPlaysNothingAndTheWindowCloses) {
  WriteBytes(folder.path() / kRankFile, FormatRanking(NineEntries()));
  ASSERT_TRUE(Make(folder.path() / ReplayFileName(0), GetParam().kind));
  const Outcome o = RunChild([&] { return ViewThenClose(folder.path(), ChooseFirstThenClose); });
  Expect(o, ReplayFileName(0), Refused(GetParam().kind));
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << "the window closed";
}

TEST_P(OddFile, AsASoundStopsStartUpWithOneLine) {
  const std::filesystem::path sound = folder.path() / "S2.wav";
  ASSERT_TRUE(Make(sound, GetParam().kind));
  const Outcome o = RunChild([&] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    try {
      const std::unique_ptr<Platform> platform = CreateSdlPlatform(testing::GameWindow());
      platform->audio().LoadWav(sound);
    } catch (const PlatformError& e) {
      std::cerr << e.what() << '\n';
      return 0;
    }
    return 1;
  });
  Expect(o, "S2.wav", true);
  EXPECT_EQ(WEXITSTATUS(o.status), 0) << "refused";
}

TEST_P(OddFile, TheReplayCheckerRefusesItWithStatusTwo) {
  const std::filesystem::path replay = folder.path() / ReplayFileName(3);
  ASSERT_TRUE(Make(replay, GetParam().kind));
  const ReachableProgram checker(REPLAY_CHECKER);
  const Outcome o = RunChild([&] {
    return WEXITSTATUS(std::system((checker.path().string() + " '" + replay.string() + "' >/dev/null").c_str()));
  });
  // 8 GiB of nothing is read no further than its first line, which is no replay's.
  Expect(o, ReplayFileName(3), true);
  EXPECT_EQ(WEXITSTATUS(o.status), 2);
}

// In a ranking that is verified, a replay that cannot be read is status 2; 8 GiB of nothing
// reads as a damaged replay that gives another score.
TEST_P(OddFile, TheReplayCheckerVerifyingItSaysStatusTwo) {
  WriteBytes(folder.path() / kRankFile, FormatRanking(NineEntries()));
  ASSERT_TRUE(Make(folder.path() / ReplayFileName(0), GetParam().kind));
  const ReachableProgram checker(REPLAY_CHECKER);
  const Outcome o = RunChild([&] {
    return WEXITSTATUS(
        std::system((checker.path().string() + " --verify '" + folder.path().string() + "' >/dev/null").c_str()));
  });
  ASSERT_TRUE(WIFEXITED(o.status)) << "it hung or crashed";
  EXPECT_EQ(WEXITSTATUS(o.status), Refused(GetParam().kind) ? 2 : 1) << o.said;
}

INSTANTIATE_TEST_SUITE_P(Kinds, OddFile,
                         ::testing::Values(OddFileCase{"Fifo", Kind::Fifo}, OddFileCase{"LinkToDevZero", Kind::LinkToDevZero},
                                           OddFileCase{"Folder", Kind::Folder}, OddFileCase{"Socket", Kind::Socket},
                                           OddFileCase{"Unreadable", Kind::Unreadable},
                                           OddFileCase{"Sparse8GiB", Kind::Sparse8GiB}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pm::testing
