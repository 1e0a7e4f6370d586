// Start-up failures of the real game: one message naming the step, and the exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "game_window.h"

namespace pm::e2e {
namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the game (or another copy of it) in folder, its data folder, with the given
// environment and arguments, for at most the given seconds.
Outcome Game(const GameFolder& folder, const std::string& env, const std::string& args = "",
             const std::string& game = PELMARROW_GAME, int seconds = 2) {
  const std::string errFile = (folder.path / "stderr.txt").string();
  const std::string command = "cd '" + folder.path.string() + "' && PELMARROW_HOME='" + folder.path.string() +
                              "' XDG_CONFIG_HOME='" + folder.path.string() + "/config' " + env + " timeout " +
                              std::to_string(seconds) + " '" + game + "' " + args + " 2>'" + errFile + "' >/dev/null";
  Outcome r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  std::stringstream s;
  s << in.rdbuf();
  r.err = s.str();
  std::filesystem::remove(errFile);
  return r;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(Startup, NoDisplayStopsWithOneMessageNamingIt) {
  GameFolder folder;
  const Outcome r = Game(folder, "env -u DISPLAY SDL_VIDEODRIVER=x11");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
}

// A copy of the game with no sounds beside it and none installed: S2.wav is missing from the
// data folder too, and the message names every place it was looked for in. The window says so
// too, for eight seconds, before the game ends.
TEST(Startup, AMissingSoundFileStopsWithOneMessageNamingIt) {
  GameFolder folder;
  std::filesystem::remove(folder.path / "S2.wav");
  std::filesystem::create_directories(folder.path / "bin");
  std::filesystem::copy_file(PELMARROW_GAME, folder.path / "bin" / "pelmarrow");
  const Outcome r =
      Game(folder, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "", (folder.path / "bin" / "pelmarrow").string(), 12);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("S2.wav"), std::string::npos) << r.err;
  for (const auto& place : {folder.path, folder.path / "share" / "pelmarrow", folder.path / "bin"})
    EXPECT_NE(r.err.find(place.string()), std::string::npos) << "names " << place << ": " << r.err;
  EXPECT_EQ(folder.Files(), 3u) << "nothing written";
}

// The command line and the data folder: what cannot be done is one line and a status.
TEST(Startup, AWrongCommandLineOrNoDataFolderIsOneLine) {
  GameFolder folder;
  const std::string file = (folder.path / "S1.wav").string();
  const struct {
    const char* what;
    std::string env, args;
    int status;
    std::string says;
  } cases[] = {
      {"an unknown option", "", "--bogus", 2, "usage: pelmarrow"},
      {"a missing value", "", "--scale", 2, "--scale needs a value"},
      {"a bad scale", "", "--scale 0", 2, "--scale takes auto or a whole number"},
      {"no home", "env -u HOME -u PELMARROW_HOME -u XDG_DATA_HOME", "", 1, "HOME is not set"},
      {"a file for a folder", "", "--data-dir '" + file + "'", 1, "cannot use " + file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Game(folder, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + c.env, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  for (const char* args : {"--help", "--version"})
    EXPECT_EQ(std::system((std::string(PELMARROW_GAME) + " " + args + " >/dev/null").c_str()), 0) << args;
}

TEST(Startup, NoAudioDeviceRunsSilentlyAfterOneWarning) {
  GameFolder folder;
  const Outcome r = Game(folder, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=none-here");
  EXPECT_EQ(r.status, 124) << "still running in the title menu when stopped";
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("audio"), std::string::npos) << r.err;
}

TEST(Startup, TheSoundLibrariesAddNoLinesOfTheirOwn) {
  GameFolder folder;
  const Outcome r = Game(folder, "SDL_VIDEODRIVER=dummy");  // whatever device this machine has, or none
  EXPECT_EQ(r.status, 124);
  EXPECT_LE(Lines(r.err), 1u) << r.err;
}

// Another game that took the data folder's lock and was then stopped: a game starting there
// says what it waits for, and the SIGTERM that ends the start (after two seconds) ends it at
// once, not when the wait gives up.
TEST(Startup, AStoppedGameHoldingTheLockDoesNotKeepTheStartFromEnding) {
  GameFolder folder;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = ::open((folder.path / ".pelmarrow.lock").c_str(), O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  const bool held = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  ::kill(holder, SIGSTOP);

  const auto t0 = std::chrono::steady_clock::now();
  const Outcome r = Game(folder, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "--data-dir '" + folder.path.string() + "'");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ASSERT_TRUE(held) << "the holder took no lock";
  EXPECT_EQ(r.status, 124) << r.err;
  EXPECT_LT(seconds, 4) << "the game waited on for the lock";
  EXPECT_NE(r.err.find("waiting up to 5 seconds for another game to let go of"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace pm::e2e
