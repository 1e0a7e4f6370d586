#pragma once
// The platform object of the game in a page: the SDL backend with the page's canvas, sound
// start and clock.
#include <memory>

#include "platform/platform.h"
#include "platform/sdl/sdl_platform.h"

namespace pm {

// Creates the canvas's window and the audio; the window options are the desktop's, of which
// the page keeps the caption (the page's title), the client size and the keys. Throws
// PlatformError naming the failing step.
std::unique_ptr<Platform> CreatePagePlatform(const SdlWindowOptions& options);

}  // namespace pm
