// The game: the ranking and the sounds in the data folder. Options: --scale N|auto (window
// pixels per picture pixel), --fullscreen, --window.
#include <charconv>
#include <iostream>
#include <string_view>

#include "app/startup.h"
#include "game/session.h"
#include "platform/sdl/sdl_platform.h"

namespace {

// Fills the window's part of the spec from the command line; false on anything else.
bool ReadOptions(int argc, char** argv, pm::SdlWindowSpec& spec) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--fullscreen") {
      spec.fullscreen = true;
    } else if (arg == "--window") {
      spec.fullscreen = false;
    } else if (arg == "--scale" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      int n = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (value == "auto") {
        spec.scale = 0;
      } else if (error == std::errc() && end == value.data() + value.size() && n >= 1 && n <= 64) {
        spec.scale = n;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pm::SdlWindowSpec spec;
  if (!ReadOptions(argc, argv, spec)) {
    std::cerr << "usage: pelmarrow [--scale N|auto] [--fullscreen | --window]\n";
    return 2;
  }
  try {
    std::unique_ptr<pm::Platform> platform = pm::CreateSdlPlatform(spec);
    pm::Session session(*platform);
    pm::FormLoad(session, platform->files().DataFolder());
    return 0;
  } catch (const pm::WindowClosed&) {
    return 0;
  } catch (const pm::PlatformError& e) {
    std::cerr << "pelmarrow: " << e.what() << '\n';
    return 1;
  }
}
