#pragma once
// The Windows game under wine, for the end-to-end tests: a wine prefix of the test program's
// own in a temporary folder with one persistent wineserver, set up once for all its tests and
// stopped and removed after them. The game opens in wine's virtual desktop (where closing a
// window takes no time), so its window is a child of the desktop's X window, drawn with a frame
// of wine's own around its client area.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "x_display.h"

namespace pm::e2e {

class WineSession : public ::testing::Environment {
 public:
  // The folder pelmarrow.exe is in, from PELMARROW_WINDOWS_GAME; empty when it is not set,
  // and the tests skip.
  static std::filesystem::path GameFolder();

  void SetUp() override;
  void TearDown() override;

  // Why the prefix could not be made; empty when it is ready.
  static const std::string& Problem();

 private:
  std::filesystem::path root_;
  bool serverUp_ = false;
};

// A path of this machine as wine names it (its drive Z: is the root).
std::string WindowsPath(const std::filesystem::path& path);

// How pelmarrow.exe is started under wine with args: the loader runs it with its own exit
// status, its output going to the file output.
GameLaunch WineGameLaunch(const std::vector<std::string>& args, const std::filesystem::path& output);

// The viewable window whose title is caption anywhere below the root, waited for up to
// timeout.
Window FindWindowBelow(Display* d, const std::string& caption, std::chrono::milliseconds timeout);

// Whether any wine desktop window is still on the display.
bool WineDesktopShown(Display* d);

}  // namespace pm::e2e
