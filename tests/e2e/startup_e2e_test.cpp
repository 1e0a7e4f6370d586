// Start-up failures of the real game: one message naming the step, and the exit status.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "game_window.h"

namespace pm::e2e {
namespace {

struct Outcome {
  int status = -1;
  std::string err;
};

// Runs the game in folder with the given environment, for at most two seconds.
Outcome Game(const GameFolder& folder, const std::string& env) {
  const std::string errFile = (folder.path / "stderr.txt").string();
  const std::string command = "cd '" + folder.path.string() + "' && " + env + " timeout 2 " + PELMARROW_GAME +
                              " 2>'" + errFile + "'";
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

TEST(Startup, AMissingSoundFileStopsWithOneMessageNamingIt) {
  GameFolder folder;
  std::filesystem::remove(folder.path / "S2.wav");
  const Outcome r = Game(folder, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.err), 1u) << r.err;
  EXPECT_NE(r.err.find("S2.wav"), std::string::npos) << r.err;
  EXPECT_EQ(folder.Files(), 2u) << "nothing written";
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

}  // namespace
}  // namespace pm::e2e
