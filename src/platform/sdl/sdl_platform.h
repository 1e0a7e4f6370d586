#pragma once
// The SDL backend: the real window, keyboard, audio device and clock.
//
// Implements: a fixed-size window with a close button only, key-down/key-up as Windows virtual
// key codes (auto-repeat counts), resize and close events, presenting into the window surface
// without vsync, ticks and sleep, sound buffers mixed into one audio stream (silent, after one
// warning on standard error, when there is no audio device), the window font.
#include <memory>
#include <string>

#include "platform/platform.h"

namespace pm {

struct SdlWindowSpec {
  std::string caption = "Vemo_tal's - Puzzle - Pelmarrow Ver1.3";
  int clientWidth = 431;
  int clientHeight = 363;
};

// Creates the window and the audio device. Throws PlatformError naming the failing step
// (no display, no window).
std::unique_ptr<Platform> CreateSdlPlatform(const SdlWindowSpec& spec = {});

}  // namespace pm
