#pragma once
// A session on the headless platform, shown and with its back buffer made, as start-up
// leaves it.
#include <cstdint>

#include "game/session.h"
#include "platform/headless/headless_platform.h"

namespace pm::testing {

struct HeadlessGame {
  explicit HeadlessGame(uint32_t startTick = 0, int width = 431, int height = 363)
      : platform(startTick, width, height), session(platform) {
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
