/*
 * Plays a scripted event queue against a clock, standing in for a real window, sound and font.
 * Post keeps the queue in tick order, DoEvents hands the due events to the sink, and WaitEvents
 * moves the clock towards the next one. Delivered events stay in script_ below next_ until the
 * queue runs out, so index and vector must change together.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <utility>

namespace pm {

HeadlessWindow::HeadlessWindow(Clock& clock, int width, int height, int left, int top)
    : clock_(clock), width_(width), height_(height), left_(left), top_(top) {}

void HeadlessWindow::DoEvents() {
  ++doEventsCalls;
  if (onDoEvents) onDoEvents(*this);
  // Waits for a sink, so the first resize is not lost when events are pumped before one is set.
  if (!shown_ && sink_ != nullptr) {
    shown_ = true;
    sink_->OnResize(width_, height_);
  }
  // Read once: time a handler spends does not make later events due in this pump, though an event
  // it posts for a tick already reached is still delivered.
  const uint32_t now = clock_.GetTickCount();
  while (next_ < script_.size() && TicksSince(now, script_[next_].tick) >= 0) {
    // A copy, and consumed before it is handled: a handler may post, or throw on a close.
    const ScriptedEvent e = script_[next_++];
    // The size is updated before the sink check, so GetWindowRect is right even when no one is
    // listening; without a sink the event itself is dropped.
    if (e.kind == ScriptedEvent::Kind::Resize) {
      width_ = e.width;
      height_ = e.height;
    }
    if (sink_ == nullptr) continue;
    switch (e.kind) {
      case ScriptedEvent::Kind::KeyDown: sink_->OnKeyDown(GameKey(e.key), e.key); break;
      case ScriptedEvent::Kind::KeyUp: sink_->OnKeyUp(GameKey(e.key)); break;
      case ScriptedEvent::Kind::Resize: sink_->OnResize(e.width, e.height); break;
      case ScriptedEvent::Kind::Close: sink_->OnClose(); break;
      case ScriptedEvent::Kind::Drop: sink_->OnFileDropped(e.file); break;
    }
  }
  if (next_ == script_.size()) {
    script_.clear();
    next_ = 0;
  }
}

void HeadlessWindow::WaitEvents(uint32_t ms) {
  // Taking the flag clears it, so several wakes before one wait end only that wait.
  if (woken_.exchange(false)) return;
  uint32_t wait = ms;
  if (next_ < script_.size()) {
    // At tick 100 with the next event at 120, a wait of 50 sleeps 20. The early return also keeps
    // a negative difference from becoming a huge unsigned wait.
    const int32_t until = TicksSince(script_[next_].tick, clock_.GetTickCount());
    if (until <= 0) return;
    wait = std::min(wait, static_cast<uint32_t>(until));
  }
  if (wait > 0) clock_.Sleep(wait);
}

// Looked up at delivery, not when posted, and only once, so two keys can be swapped without
// looping.
int16_t HeadlessWindow::GameKey(int16_t key) const {
  const auto bound = keyBindings.find(key);
  return bound != keyBindings.end() ? bound->second : key;
}

Rect HeadlessWindow::GetWindowRect() { return Rect{left_, top_, left_ + width_, top_ + height_}; }

void HeadlessWindow::Present(const Surface& picture, const Rect& /*srcRect*/, const Rect& dest) {
  ++presents;
  if (onPresent) onPresent(picture, dest);
}

void HeadlessWindow::Post(const ScriptedEvent& e) {
  // Tick order across the 32-bit wrap; after every event of the same tick; never ahead of
  // what was already delivered.
  const auto at = std::upper_bound(script_.begin() + static_cast<ptrdiff_t>(next_), script_.end(), e,
                                   [](const ScriptedEvent& a, const ScriptedEvent& b) {
                                     return TicksSince(a.tick, b.tick) < 0;
                                   });
  script_.insert(at, e);
}

void HeadlessWindow::PostKeyDown(uint32_t tick, int16_t key) {
  Post(ScriptedEvent{tick, ScriptedEvent::Kind::KeyDown, key, 0, 0});
}

void HeadlessWindow::PostKeyUp(uint32_t tick, int16_t key) {
  Post(ScriptedEvent{tick, ScriptedEvent::Kind::KeyUp, key, 0, 0});
}

void HeadlessWindow::PostKeyPress(uint32_t tick, int16_t key) {
  PostKeyDown(tick, key);
  PostKeyUp(tick, key);
}

void HeadlessWindow::PostClose(uint32_t tick) { Post(ScriptedEvent{tick, ScriptedEvent::Kind::Close, 0, 0, 0}); }

void HeadlessWindow::PostDrop(uint32_t tick, const std::filesystem::path& file) {
  Post(ScriptedEvent{tick, ScriptedEvent::Kind::Drop, 0, 0, 0, file});
}

std::unique_ptr<Sound> HeadlessAudio::LoadWav(const std::filesystem::path& /*file*/) {
  auto sound = std::make_unique<SilentSound>();
  // The pointer kept here dangles once the caller destroys the sound.
  loaded.push_back(sound.get());
  return sound;
}

// The window keeps a reference to the clock, so clockImpl must stay declared before windowImpl.
HeadlessPlatform::HeadlessPlatform(uint32_t startTick, int width, int height, FontOpener openFont)
    : clockImpl(startTick), windowImpl(clockImpl, width, height), openFont(std::move(openFont)) {}

const Font& HeadlessPlatform::font() {
  if (!font_) {
    if (!openFont) throw PlatformError("font: the headless platform was given none");
    // If the opener throws, font_ stays empty and the next call tries again.
    font_ = openFont();
  }
  return *font_;
}

}  // namespace pm
