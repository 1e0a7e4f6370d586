#pragma once
// The SDL window: events as Windows virtual key codes, gamepads as keys, and the game's fixed
// client picture shown at an integer scale in whatever size the window has.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/sdl_client_picture.h"
#include "platform/sdl/sdl_gamepad.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_scale.h"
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
  // A window that cannot be resized by dragging, at the scale the options ask for (or the
  // automatic one), centred on the display it opens on, or in desktop full screen. The game
  // always sees the client size of the options. Throws PlatformError("window: ...").
  explicit SdlWindow(const SdlWindowOptions& options);

  void SetEventSink(EventSink* sink) override { sink_ = sink; }
  void DoEvents() override;
  void WaitEvents(uint32_t ms) override;
  void Wake() override;
  // The client area: the client size at (0, 0), whatever size and place the window really
  // has. The game places its picture in it by rounding halves to even, so a rectangle that
  // moved with the window would shift the picture by a pixel with the window's position:
  // kept still, the client picture is the same at every scale, in full screen and after
  // every move.
  Rect GetWindowRect() override;
  void Present(const Surface& picture, const Rect& srcRect, const Rect& dest) override;
  void SetCaption(const std::string& caption) override;

  bool Fullscreen() const { return fullscreen_; }
  int WindowedScale() const { return scale_; }
  // Where the client picture is in the window's drawable, as last shown.
  const ShownRect& Shown() const { return shown_; }

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  };
  double PixelsPerPoint() const;
  void OnKey(const SDL_KeyboardEvent& key);
  bool SetFullscreen(bool on);  // false when nothing changed
  void SizeChanged();
  // Shows what changed in the client picture, or all of it after a change of size;
  // changesShown: the changes are already in the window surface.
  void Show(bool changesShown);
  // Puts part of the window surface s on the screen, through the options' hook when given.
  void SendToScreen(SDL_Surface* s, const SDL_Rect& part);

  SdlGamepads pads_;
  Uint32 wakeEvent_ = static_cast<Uint32>(-1);  // the event Wake posts; -1 when SDL had none to give
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  KeyMap keys_;
  std::function<void(bool)> onFullscreenChanged_;
  std::function<void(SDL_Surface&, const SDL_Rect&)> sendToScreen_;
  std::string caption_;  // the one asked for
  SdlGamepads::KeyOut padKeys_;
  ClientPicture client_;
  EventSink* sink_ = nullptr;
  bool resizeReported_ = false;
  bool closed_ = false;
  int scale_ = 1;  // in a window, not full screen
  bool fullscreen_ = false;
  int windowedX_ = 0;  // where the window was before full screen
  int windowedY_ = 0;
  bool redraw_ = true;     // the whole window must be drawn again from the client picture
  bool oversize_ = false;  // larger than every display together: not drawn until set back
  SDL_Surface* surface_ = nullptr;  // owned by the window
  ShownRect shown_;
  // What the last present copied: the client picture holds that picture's rectangle, so the
  // same picture presented the same way again needs only the part drawn into since then.
  // Forgotten when the whole window is drawn again.
  const Surface* lastPicture_ = nullptr;
  Rect lastSrc_;
  Rect lastDest_;
  std::vector<int> swallowed_;  // scan codes of held keys the platform took: their repeats and release too
};

}  // namespace pm
