#pragma once
// The game window: its events, the event pump and presenting a picture.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/rect.h"

namespace pm {

class Surface;

// Receives the window's events while DoEvents runs; key codes are Windows virtual key codes.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // A key pressed (or repeating): key is the code the game hears, the game key a player's
  // binding made of it; typed is the key as it is, what it types where a name is typed. The
  // two are the same for a key no binding changes.
  virtual void OnKeyDown(int16_t key, int16_t typed) = 0;
  // A key released, as the code the game heard for its press.
  virtual void OnKeyUp(int16_t key) = 0;
  // The picture area's inner size in pixels; raised when the window is first shown and
  // whenever that size changes.
  virtual void OnResize(int width, int height) = 0;
  virtual void OnClose() = 0;
  // A file dropped on the window (from a file manager, say); ignored unless a sink wants it.
  virtual void OnFileDropped(const std::filesystem::path& /*file*/) {}
};

class Window {
 public:
  virtual ~Window() = default;
  virtual void SetEventSink(EventSink* sink) = 0;
  // Processes every pending event, dispatching it to the sink.
  virtual void DoEvents() = 0;
  // Waits until an event is pending, Wake is called or ms milliseconds have passed, whichever
  // comes first, in one call that blocks (no polling); takes no event. Returns at once when an
  // event is already pending. A backend may return earlier than asked, never later: a caller
  // waiting for a tick looks at the clock and waits again.
  virtual void WaitEvents(uint32_t ms) = 0;
  // Ends the WaitEvents under way, or the next one, early. Safe to call from any thread.
  virtual void Wake() {}
  // The picture area's outer rectangle, in the coordinates Present's dest is given in (the
  // screen's, or the picture area's own when the backend keeps it at a fixed place).
  virtual Rect GetWindowRect() = 0;
  // Copies srcRect of the picture to the screen rectangle dest (same size, no stretching),
  // clipped to the picture area. Presenting the same picture with the same rectangles again, a
  // window may copy only its touched region: the caller forgets that region only once it has
  // presented it (Surface::ForgetTouched), and never between.
  virtual void Present(const Surface& picture, const Rect& srcRect, const Rect& dest) = 0;
  // Shows caption in the window's title bar; an empty one gives the window its own caption
  // back. A window without a title bar ignores it.
  virtual void SetCaption(const std::string& /*caption*/) {}
};

}  // namespace pm
