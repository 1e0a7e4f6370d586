#include "platform/web/page_window.h"

#include <SDL.h>
#include <emscripten.h>

#include <utility>

namespace pm {

namespace {

// Notes when the canvas loses the keyboard (focus moves elsewhere in the page).
EM_JS(void, pm_page_watch_focus, (), {
  Module.canvas.addEventListener("blur", () => { Module.pelmarrowKeysLost = true; });
});

EM_JS(int, pm_page_keys_lost, (), {
  const lost = !!Module.pelmarrowKeysLost;
  Module.pelmarrowKeysLost = false;
  return lost;
});

}  // namespace

PageWindow::PageWindow(const SdlWindowOptions& options, std::function<void()> onFirstKey)
    : window_(options), onFirstKey_(std::move(onFirstKey)) {
  pm_page_watch_focus();
}

void PageWindow::SetEventSink(EventSink* sink) {
  sink_ = sink;
  window_.SetEventSink(sink == nullptr ? nullptr : this);
}

void PageWindow::DoEvents() {
  // Every held key is released, as SDL does itself when the whole window loses the keyboard.
  if (pm_page_keys_lost()) SDL_ResetKeyboard();
  window_.DoEvents();
}

// A key or a click that comes meanwhile is queued by the page's SDL and taken after the sleep;
// asleep, the program costs the page nothing.
void PageWindow::WaitEvents(uint32_t ms) {
  if (ms > 0) emscripten_sleep(ms);
}

void PageWindow::OnKeyDown(int16_t key, int16_t typed) {
  if (onFirstKey_) std::exchange(onFirstKey_, nullptr)();
  sink_->OnKeyDown(key, typed);
}

}  // namespace pm
