#pragma once
// The game's window in a page: the SDL window (the page's canvas), which tells the platform
// of the first key press, lets go of the held keys when the canvas loses the keyboard (the
// keys' releases then go elsewhere in the page), waits for the page's events in one sleep
// and copies only what changed to the canvas. A file dropped on the page comes as a file
// dropped on the window (pm_page_drop, which the page calls).
#include <functional>

#include "platform/sdl/sdl_window.h"
#include "platform/window.h"

namespace pm {

class PageWindow final : public Window, private EventSink {
 public:
  PageWindow(const SdlWindowOptions& options, std::function<void()> onFirstKey);

  void SetEventSink(EventSink* sink) override;
  void DoEvents() override;
  // One sleep of the page's program, until the time is up or the page takes an event for the
  // game; the browser takes the keys meanwhile.
  void WaitEvents(uint32_t ms) override;
  void Wake() override;
  Rect GetWindowRect() override { return window_.GetWindowRect(); }
  void Present(const Surface& picture, const Rect& srcRect, const Rect& dest) override {
    window_.Present(picture, srcRect, dest);
  }
  void SetCaption(const std::string& caption) override { window_.SetCaption(caption); }  // the page's title

 private:
  void OnKeyDown(int16_t key, int16_t typed) override;
  void OnKeyUp(int16_t key) override { sink_->OnKeyUp(key); }
  void OnResize(int width, int height) override { sink_->OnResize(width, height); }
  void OnClose() override { sink_->OnClose(); }
  void OnFileDropped(const std::filesystem::path& file) override { sink_->OnFileDropped(file); }

  SdlWindow window_;
  std::function<void()> onFirstKey_;
  EventSink* sink_ = nullptr;
};

}  // namespace pm
