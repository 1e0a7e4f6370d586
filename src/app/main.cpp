// The game: its command line, its folders and settings, then the window and the title menu.
// SDL.h makes main() SDL's entry point on Windows, where SDL's own WinMain calls it.
#include <SDL.h>

#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/game_options.h"
#include "app/settings.h"
#include "app/startup.h"
#include "app/watch.h"
#include "common/utf8_path.h"
#include "game/game_sounds.h"
#include "game/session.h"
#include "online/world_link.h"
#include "online/world_server.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/sdl/sdl_platform.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/page_platform.h"
#endif
#include "present/screen.h"
#include "store/replay_file.h"

namespace {

// The data folder the command line or the environment names, made if missing; empty after
// one line saying why when there is none to be had.
std::filesystem::path UsableDataFolder(pm::Files& files, const std::optional<std::filesystem::path>& chosen) {
  std::string why;
  const std::filesystem::path dir = chosen ? *chosen : files.DataFolder(why);
  if (dir.empty()) {
    pm::SayWhyItEnds(std::string("pelmarrow: no data folder: ") + (why.empty() ? "an empty name" : why));
    return {};
  }
  std::error_code ec;
  if (!files.MakeFolder(dir, ec)) {
    pm::SayWhyItEnds("pelmarrow: cannot use " + pm::Utf8(dir) + " as the data folder (" + ec.message() + ")");
    return {};
  }
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  pm::KeepOutputBytes();  // the help and the messages are the same bytes on every system
  std::string error;
  const std::optional<pm::GameOptions> options = pm::ParseGameOptions(pm::ProgramArguments(argc, argv), error);
  if (!options) {
    pm::SayWhyItEnds("pelmarrow: " + error + "; " + pm::kGameUsage);
    return 2;
  }
  if (options->help || options->version) {
    std::cout << (options->help ? std::string(pm::kGameHelp) : "pelmarrow " PELMARROW_VERSION "\n") << std::flush;
    return std::cout ? 0 : 2;
  }
  pm::Files& files = pm::SystemFiles();
  // A replay to watch is read before any window opens: one that cannot be watched is one line.
  pm::Record watched;
  if (options->watch) {
    const std::string why = pm::LoadGivenReplay(files, watched, *options->watch);
    if (!why.empty()) {
      std::cerr << "pelmarrow: " << why << '\n';
      return 2;
    }
  }
  // Watching needs the data folder only for the player's own sounds, and makes none.
  std::string noData;
  const std::filesystem::path dataDir = !options->watch ? UsableDataFolder(files, options->dataDir)
                                        : options->dataDir ? *options->dataDir
                                                           : files.DataFolder(noData);
  if (dataDir.empty() && !options->watch) return 1;
  std::string noSettings;
  pm::SettingsFile settings(files, files.SettingsFolder(noSettings),
                            [](std::string_view name) { return pm::SdlKeyFromName(name) != 0; });
  pm::SdlWindowOptions window;
  window.caption = pm::kGameCaption;
  window.clientWidth = pm::kClientWidth;
  window.clientHeight = pm::kClientHeight;
  // The command line for this run, else the settings file, else the defaults.
  window.scale = options->scale.value_or(settings.settings().scale.value_or(0));
  window.fullscreen = options->fullscreen.value_or(settings.settings().fullscreen.value_or(false));
  constexpr int16_t kGameKeys[] = {pm::kKeyLeft, pm::kKeyRight, pm::kKeyUp, pm::kKeyDown, pm::kKeyZ};
  for (size_t k = 0; k < pm::kBindableKeys.size(); ++k) {
    if (const std::optional<std::string>& name = settings.settings().keys[k])
      window.keyBindings.push_back({pm::SdlKeyFromName(*name), kGameKeys[k]});
  }
  // The player's own switch is remembered; the command line's holds for this run only.
  window.onFullscreenChanged = [&settings](bool on) { settings.Set("display", "fullscreen", on ? "yes" : "no"); };
  // The world ranking's server: the command line's for this run, else the settings file's. A
  // bad address is one line, and the game plays offline.
  std::optional<pm::WorldServer> server = settings.settings().server;
  if (options->server) {
    std::string why;
    server = pm::ParseWorldServer(*options->server, why);
    if (!server) std::cerr << "pelmarrow: --server " << *options->server << ": " << why << "; playing offline\n";
  }
  if (options->watch)
    window.caption = pm::WatchCaption(pm::Utf8(options->watch->filename()), pm::kWatchSpeeds[0], false, 0);
  try {
#ifdef __EMSCRIPTEN__
    std::unique_ptr<pm::Platform> platform = pm::CreatePagePlatform(window);  // the page's canvas
#else
    std::unique_ptr<pm::Platform> platform = pm::CreateSdlPlatform(window);
#endif
    pm::Session session(*platform);
    // The run's one link to the server, made only when there is one: its answers are taken
    // from the idle hook, which every wait runs, and its thread wakes the wait under way.
    std::optional<pm::WorldLink> world;
    if (server) {
      try {
        world.emplace(*server, [&session] { session.RequestIdle(); });
        session.onIdle = [&world](uint32_t) { world->Pump(); };
      } catch (const std::runtime_error& e) {
        std::cerr << "pelmarrow: no world ranking: " << e.what() << "; playing offline\n";
      }
    }
    if (options->watch) {
      pm::ShowWindow(session, pm::SoundFolders(files, dataDir));
      pm::WatchReplay(session, watched, *options->watch);
    } else {
      pm::FormLoad(session, dataDir, pm::SoundFolders(files, dataDir), world ? &*world : nullptr);
    }
    return 0;
  } catch (const pm::WindowClosed&) {
    return 0;
  } catch (const pm::PlatformError& e) {
    pm::SayWhyItEnds(std::string("pelmarrow: ") + e.what());
    return 1;
  }
}
