// The game: no command line; the ranking and the sounds in the data folder.
#include <iostream>

#include "app/startup.h"
#include "game/session.h"
#include "platform/sdl/sdl_platform.h"

int main() {
  try {
    std::unique_ptr<pm::Platform> platform = pm::CreateSdlPlatform();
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
