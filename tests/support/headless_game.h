#pragma once
// A session on the headless platform, shown and with its back buffer made, as start-up
// leaves it: the game's window, the real window font.
#include <cstdint>

#include "game/session.h"
#include "platform/headless/headless_platform.h"
#include "platform/sdl/sdl_font.h"
#include "present/screen.h"

namespace pm::testing {

struct HeadlessGame {
  explicit HeadlessGame(uint32_t startTick = 0, int width = kClientWidth, int height = kClientHeight)
      : platform(startTick, width, height, OpenWindowFont), session(platform) {
    session.DoEvents();
    session.CreateBackBuffer();
  }
  HeadlessWindow& window() { return platform.windowImpl; }
  VirtualClock& clock() { return platform.clockImpl; }
  uint32_t now() { return platform.clockImpl.GetTickCount(); }

  HeadlessPlatform platform;
  Session session;
};

}  // namespace pm::testing
