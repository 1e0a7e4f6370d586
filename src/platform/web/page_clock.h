#pragma once
// The clock of a page: it stands still while the page is hidden (another tab in front, the
// window minimised), so the game goes on where it was when it is shown again, neither racing
// to catch up nor skipping frames. Browsers slow a hidden page's timers down anyway.
#include <cstdint>

#include "platform/clock.h"

namespace pm {

class PageClock final : public Clock {
 public:
  // Starts following whether the page is shown.
  PageClock();
  // Milliseconds the page has been shown since it started loading.
  uint32_t GetTickCount() override;
  void Sleep(uint32_t ms) override;
};

}  // namespace pm
