#include "wine_session.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace pm::e2e {

namespace {

constexpr const char* kWine = "/usr/lib/wine/wine64";
constexpr const char* kWineServer = "/usr/lib/wine/wineserver";

std::string& ProblemText() {
  static std::string problem = "the wine prefix was not made";
  return problem;
}

// Runs a command with its output appended to log; true when it succeeded.
bool Run(const std::string& command, const std::filesystem::path& log) {
  return std::system((command + " >>'" + log.string() + "' 2>&1").c_str()) == 0;
}

// No sound driver (SDL's Windows audio then finds no device, and wine prints nothing about
// ALSA), and pelmarrow.exe in a virtual desktop of its own as large as the X screen.
constexpr const char* kRegistry = R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"=""

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"pelmarrow"="1024x768"

[HKEY_CURRENT_USER\Software\Wine\AppDefaults\pelmarrow.exe\Explorer]
"Desktop"="pelmarrow"
)";

}  // namespace

std::filesystem::path WineSession::GameFolder() {
  const char* folder = std::getenv("PELMARROW_WINDOWS_GAME");
  return folder == nullptr ? std::filesystem::path() : std::filesystem::path(folder);
}

const std::string& WineSession::Problem() { return ProblemText(); }

void WineSession::SetUp() {
  if (GameFolder().empty()) return;
  std::random_device rd;
  root_ = std::filesystem::temp_directory_path() / ("pelmarrow-wine-" + std::to_string(rd()));
  std::filesystem::create_directories(root_ / "prefix");
  const std::filesystem::path log = root_ / "wine.log";
  // Every wine process of the tests sees this prefix; the game's names and arguments are
  // UTF-8, which wine reads them as only in a UTF-8 locale.
  ::setenv("WINEPREFIX", (root_ / "prefix").c_str(), 1);
  ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);  // no offer to install Mono or Gecko
  ::setenv("WINEDEBUG", "-all", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // One server for all the programs, started first so that no helper of wine holds the test's
  // output; it ends by itself ten seconds after the last program, should this one die.
  if (!Run(std::string(kWineServer) + " -p10", log)) {
    ProblemText() = "wineserver did not start";
    return;
  }
  serverUp_ = true;
  // The first program of a prefix makes it (a second "wineboot --init" under the persistent
  // server would start a second service manager).
  std::ofstream(root_ / "settings.reg") << kRegistry;
  if (!Run(std::string(kWine) + " wineboot", log) ||
      !Run(std::string(kWine) + " regedit /S '" + WindowsPath(root_ / "settings.reg") + "'", log)) {
    ProblemText() = "the wine prefix could not be made; see " + log.string();
    return;
  }
  ProblemText().clear();
}

void WineSession::TearDown() {
  if (serverUp_) {
    std::system((std::string(kWineServer) + " -k >/dev/null 2>&1").c_str());
    std::system((std::string(kWineServer) + " -w >/dev/null 2>&1").c_str());
  }
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

std::string WindowsPath(const std::filesystem::path& path) {
  std::string name = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

GameLaunch WineGameLaunch(const std::vector<std::string>& args, const std::filesystem::path& output) {
  GameLaunch launch;
  launch.program = kWine;
  launch.workingFolder = WineSession::GameFolder();
  launch.args = {WindowsPath(WineSession::GameFolder() / "pelmarrow.exe")};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  // Wine's own sound setting holds, not the dummy driver of the other tests.
  launch.env = {{"SDL_AUDIODRIVER", std::nullopt}};
  launch.output = output;
  return launch;
}

namespace {

Window Search(Display* d, Window parent, const std::string& caption, int depth) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, parent, &root, &up, &children, &n) == 0) return 0;
  for (unsigned int i = 0; i < n && found == 0; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) == 0 || a.map_state != IsViewable) continue;
    if (WindowTitle(d, children[i]) == caption) found = children[i];
    else if (depth > 0) found = Search(d, children[i], caption, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

Window FindWindowBelow(Display* d, const std::string& caption, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (const Window w = Search(d, DefaultRootWindow(d), caption, 2)) return w;
    Sleep(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return 0;
}

bool WineDesktopShown(Display* d) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  bool shown = false;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &n) == 0) return false;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable &&
        WindowTitle(d, children[i]).ends_with("Wine desktop"))
      shown = true;
  }
  if (children != nullptr) XFree(children);
  return shown;
}

}  // namespace pm::e2e
