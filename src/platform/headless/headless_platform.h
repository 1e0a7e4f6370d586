#pragma once
// The headless backend: no window, silent sound, a virtual clock whose Sleep advances time at
// once, and a script that posts window events at given ticks.
//
// Implements: ticks and sleep (virtual), the event pump (scripted key-down, key-up, resize,
// close, a dropped file; keys through the player's bindings), presenting (counted, optionally captured), the caption (kept),
// sound (silent, counted), the font (opened on first use by the opener it is given, so a
// playback that draws no text needs no font library), files (the system's own, unless a test
// puts others in).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/surface.h"

namespace pm {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t start = 0) : now_(start) {}
  uint32_t GetTickCount() override { return now_; }
  void Sleep(uint32_t ms) override {
    now_ += ms;
    ++sleeps;
  }
  void Advance(uint32_t ms) { now_ += ms; }
  int sleeps = 0;

 private:
  uint32_t now_;
};

struct ScriptedEvent {
  enum class Kind { KeyDown, KeyUp, Resize, Close, Drop };
  uint32_t tick = 0;  // delivered by the first DoEvents at or after this tick
  Kind kind = Kind::KeyDown;
  int16_t key = 0;
  int width = 0;
  int height = 0;
  std::filesystem::path file = {};  // of a drop
};

class HeadlessWindow final : public Window {
 public:
  // A picture area of width x height (the client size the program asks for) at screen
  // position (left, top). The first DoEvents raises the resize event of the window being shown.
  HeadlessWindow(Clock& clock, int width, int height, int left = 0, int top = 0);

  void SetEventSink(EventSink* sink) override { sink_ = sink; }
  void DoEvents() override;
  // Advances the clock by ms, or to the tick of the next scripted event if that comes first
  // (not at all when one is already due, or a wake is pending).
  void WaitEvents(uint32_t ms) override;
  void Wake() override { woken_ = true; }
  Rect GetWindowRect() override;
  void Present(const Surface& picture, const Rect& srcRect, const Rect& dest) override;
  void SetCaption(const std::string& text) override { caption = text; }

  // Script: events are kept in tick order (stable for equal ticks).
  void Post(const ScriptedEvent& e);
  void PostKeyDown(uint32_t tick, int16_t key);
  void PostKeyUp(uint32_t tick, int16_t key);
  void PostKeyPress(uint32_t tick, int16_t key);  // down and up in the same pump
  void PostClose(uint32_t tick);
  void PostDrop(uint32_t tick, const std::filesystem::path& file);
  size_t PendingEvents() const { return script_.size() - next_; }

  // Called at the start of every DoEvents, before the due events are delivered; a test can
  // post events here in reply to what it sees.
  std::function<void(HeadlessWindow&)> onDoEvents;
  // Called with every presented picture, the screen rectangle it went to.
  std::function<void(const Surface&, const Rect&)> onPresent;

  // A player's bindings, as the SDL backend applies them: a scripted key found here reaches
  // the sink as the game key it maps to, typing itself.
  std::map<int16_t, int16_t> keyBindings;

  int doEventsCalls = 0;
  int presents = 0;
  std::string caption;  // as last set; empty for the window's own
  void MoveTo(int left, int top) { left_ = left; top_ = top; }

 private:
  int16_t GameKey(int16_t key) const;

  Clock& clock_;
  EventSink* sink_ = nullptr;
  int width_;
  int height_;
  int left_;
  int top_;
  bool shown_ = false;
  std::atomic<bool> woken_{false};  // Wake may come from another thread
  std::vector<ScriptedEvent> script_;
  size_t next_ = 0;
};

class HeadlessAudio final : public Audio {
 public:
  // Returns a silent buffer; the file is not read.
  std::unique_ptr<Sound> LoadWav(const std::filesystem::path& file) override;
  std::vector<SilentSound*> loaded;  // in load order, owned by the caller
};

// Opens the font a platform hands out; the program links the font it wants.
using FontOpener = std::function<std::unique_ptr<Font>()>;

class HeadlessPlatform final : public Platform {
 public:
  // The clock starts at startTick; the picture area is width x height.
  HeadlessPlatform(uint32_t startTick, int width, int height, FontOpener openFont = {});
  Clock& clock() override { return clockImpl; }
  Window& window() override { return windowImpl; }
  Audio& audio() override { return audioImpl; }
  // Opened by the opener on first use. Throws PlatformError when the platform was given none.
  const Font& font() override;
  Files& files() override { return *filesImpl; }

  VirtualClock clockImpl;
  HeadlessWindow windowImpl;
  HeadlessAudio audioImpl;
  Files* filesImpl = &SystemFiles();
  FontOpener openFont;

 private:
  std::unique_ptr<Font> font_;
};

}  // namespace pm
