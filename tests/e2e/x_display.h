#pragma once
// A private X server (Xvfb) for one test, the game started in it, and what a player does:
// keys through xdotool, looking at the window's pixels, closing it.
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pm::e2e {

class XDisplay {
 public:
  XDisplay();  // starts Xvfb and connects; throws std::runtime_error when it cannot
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;
  ~XDisplay();  // disconnects and stops the server

  Display* display() const { return display_; }
  const std::string& name() const { return name_; }
  // Runs a command with DISPLAY set to this server; returns its exit status.
  int Run(const std::string& command) const;

 private:
  pid_t server_ = -1;
  Display* display_ = nullptr;
  std::string name_;
};

// How the game is started: the program, its working folder, its arguments, and what of the
// environment it sees differently (a variable without a value is unset).
struct GameLaunch {
  std::filesystem::path program = PELMARROW_GAME;
  std::filesystem::path workingFolder;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::filesystem::path output = {};  // standard output and error go to this file when it is set
};

// The game process, started on the display; killed if still running at the end.
class GameProcess {
 public:
  GameProcess(const XDisplay& x, const GameLaunch& launch);
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;
  ~GameProcess();

  // The exit status once the process has ended within timeout, else nullopt.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  bool Running();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The top-level window whose title is caption, waited for up to timeout.
Window FindWindow(Display* d, const std::string& caption, std::chrono::milliseconds timeout);
std::string WindowTitle(Display* d, Window w);
// Gives the window the keyboard, as a player clicking into it would.
void Focus(Display* d, Window w);
// Pixels of the window's client area as 0xRRGGBB, row by row.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Screenshot Capture(Display* d, Window w);
// Asks the window to close, as its close button does.
void RequestClose(Display* d, Window w);

void Sleep(std::chrono::milliseconds ms);

}  // namespace pm::e2e
