#include "platform/web/page_clock.h"

#include <emscripten.h>

namespace pm {

namespace {

// The time the page has been hidden is summed as it goes: the clock is the browser's own
// (milliseconds since the page started loading) less that sum.
EM_JS(void, pm_page_clock_start, (), {
  if (Module.pelmarrowClock) return;
  const clock = { hiddenSince: document.hidden ? performance.now() : null, hiddenFor: 0 };
  document.addEventListener("visibilitychange", () => {
    const now = performance.now();
    if (document.hidden && clock.hiddenSince === null) {
      clock.hiddenSince = now;
    } else if (!document.hidden && clock.hiddenSince !== null) {
      clock.hiddenFor += now - clock.hiddenSince;
      clock.hiddenSince = null;
    }
  });
  Module.pelmarrowClock = clock;
});

EM_JS(double, pm_page_shown_ms, (), {
  const clock = Module.pelmarrowClock;
  const now = performance.now();
  return now - clock.hiddenFor - (clock.hiddenSince === null ? 0 : now - clock.hiddenSince);
});

}  // namespace

PageClock::PageClock() { pm_page_clock_start(); }

uint32_t PageClock::GetTickCount() {
  // The 32-bit count the game's timing is written for, wrap included.
  return static_cast<uint32_t>(static_cast<uint64_t>(pm_page_shown_ms()));
}

// The program is suspended meanwhile (emscripten's asyncify) and the page goes on: the browser
// draws, takes keys and runs its timers.
void PageClock::Sleep(uint32_t ms) { emscripten_sleep(ms); }

}  // namespace pm
