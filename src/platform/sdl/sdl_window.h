#pragma once
// The SDL window: events as Windows virtual key codes, presenting into the window surface.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/window.h"

namespace pm {

// The SDL video subsystem for as long as the object lives. Throws PlatformError("display: ...").
class SdlVideo {
 public:
  SdlVideo();
  SdlVideo(const SdlVideo&) = delete;
  SdlVideo& operator=(const SdlVideo&) = delete;
  ~SdlVideo();
};

class SdlWindow final : public Window {
 public:
  // A fixed-size window with the given client area, shown at the default position.
  // Throws PlatformError("window: ...").
  SdlWindow(const std::string& caption, int clientWidth, int clientHeight);

  void SetEventSink(EventSink* sink) override { sink_ = sink; }
  void DoEvents() override;
  Rect GetWindowRect() override;
  void Present(const Surface& picture, const Rect& srcRect, const Rect& dest) override;

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  };
  void Resized(int width, int height);
  SDL_Surface* WindowSurface();

  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  EventSink* sink_ = nullptr;
  bool shown_ = false;
  bool closed_ = false;
  int width_ = 0;   // last size reported to the sink
  int height_ = 0;
  SDL_Surface* surface_ = nullptr;  // owned by the window; cleared when it changes
};

}  // namespace pm
