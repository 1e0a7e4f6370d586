#include "platform/sdl/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "common/utf8_path.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_pixels.h"
#include "platform/surface.h"

namespace pm {

namespace {

// Clips a copy of len pixels from src to dst along one axis, moving both starts together.
void ClipSpan(int64_t& src, int64_t& dst, int64_t& len, int64_t srcSize, int64_t dstSize) {
  const int64_t cut = std::max<int64_t>({0, -src, -dst});
  src += cut;
  dst += cut;
  len = std::min({len - cut, srcSize - src, dstSize - dst});
}

// The rectangle holding every display, in points; empty when SDL knows none.
SDL_Rect AllDisplays() {
  SDL_Rect all{0, 0, 0, 0};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) SDL_UnionRect(&all, &r, &all);
  }
  return all;
}

}  // namespace

SdlVideo::SdlVideo() {
  // The window surface is a plain buffer in memory: no GPU, no vsync, the loop paces itself.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The queue holds only real events: SDL's marker of a finished poll would end every wait
  // for an event at once.
  SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw PlatformError(std::string("display: ") + SDL_GetError());
}

SdlVideo::~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

SdlWindow::SdlWindow(const SdlWindowOptions& options)
    : keys_(options.keyBindings),
      onFullscreenChanged_(options.onFullscreenChanged),
      sendToScreen_(options.sendToScreen),
      caption_(options.caption),
      padKeys_([this](int16_t key, bool down) {
        if (sink_ == nullptr) return;
        if (down) {
          sink_->OnKeyDown(key, key);
        } else {
          sink_->OnKeyUp(key);
        }
      }),
      client_(options.clientWidth, options.clientHeight) {
  const PixelSize client{client_.Width(), client_.Height()};
  // The size is the program's to give: the backend has none of its own.
  if (client.w < 1 || client.h < 1) throw PlatformError("window: no client size given");
  // Made hidden at scale 1 first: only a window tells the display it is on and how many
  // pixels it has to a point. One meant for full screen is made so at once, as large as the
  // display: without a window manager nothing else makes it so.
  SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_UNDEFINED), static_cast<int>(SDL_WINDOWPOS_UNDEFINED), client.w,
                 client.h};
  if (options.fullscreen) SDL_GetDisplayBounds(0, &place);
  const Uint32 full = options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  const Uint32 highDpi = options.highDpi ? SDL_WINDOW_ALLOW_HIGHDPI : 0;
  window_.reset(SDL_CreateWindow(options.caption.c_str(), place.x, place.y, place.w, place.h,
                                 SDL_WINDOW_HIDDEN | highDpi | full));
  if (!window_) throw PlatformError(std::string("window: ") + SDL_GetError());
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_.get()));
  SDL_Rect usable{0, 0, client.w, client.h};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) SDL_GetDisplayBounds(display, &usable);
  const double ratio = PixelsPerPoint();
  scale_ = options.scale > 0 ? options.scale : AutoScale(PixelSize{usable.w, usable.h}, ratio, client);
  // No display is larger than this: a larger scale would only make a window no one sees whole.
  const SDL_Rect all = AllDisplays();
  if (all.w > 0 && all.h > 0)
    scale_ = std::min(scale_, std::max(1, static_cast<int>(std::min(all.w * ratio / client.w, all.h * ratio / client.h))));
  windowedX_ = windowedY_ = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  if (options.fullscreen) {
    fullscreen_ = true;
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    const PixelSize size = WindowPointsForScale(client, scale_, ratio);
    SDL_SetWindowSize(window_.get(), size.w, size.h);
    SDL_SetWindowPosition(window_.get(), windowedX_, windowedY_);
  }
  SDL_ShowWindow(window_.get());
  wakeEvent_ = SDL_RegisterEvents(1);
  // Keys arrive as key codes only; no input method gets in between.
  SDL_StopTextInput();
}

double SdlWindow::PixelsPerPoint() const {
  int points = 0, pixels = 0, h = 0;
  SDL_GetWindowSize(window_.get(), &points, &h);
  SDL_GetWindowSizeInPixels(window_.get(), &pixels, &h);
  return points > 0 && pixels > 0 ? static_cast<double>(pixels) / points : 1.0;
}

bool SdlWindow::SetFullscreen(bool on) {
  SDL_Window* w = window_.get();
  if (on == fullscreen_) return false;
  if (on) {
    // The window takes the whole display first: without a window manager, asking for full
    // screen changes nothing on the screen, and with one this is the size it gives anyway.
    SDL_GetWindowPosition(w, &windowedX_, &windowedY_);
    SDL_Rect display;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &display) == 0) {
      SDL_SetWindowSize(w, display.w, display.h);
      SDL_SetWindowPosition(w, display.x, display.y);
    }
    if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
  } else {
    if (SDL_SetWindowFullscreen(w, 0) != 0) return false;
    // Back to the window at its own scale and place, whatever size full screen left behind.
    const PixelSize size = WindowPointsForScale(PixelSize{client_.Width(), client_.Height()}, scale_, PixelsPerPoint());
    SDL_SetWindowSize(w, size.w, size.h);
    SDL_SetWindowPosition(w, windowedX_, windowedY_);
  }
  fullscreen_ = on;
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
  redraw_ = true;
  return true;
}

void SdlWindow::SizeChanged() {
  redraw_ = true;
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_.get(), &w, &h);
  const double ratio = PixelsPerPoint();
  const SDL_Rect all = AllDisplays();
  // The window may be given any size, but one larger than all displays together would only
  // cost memory (a 40000 x 40000 window surface is 6 GB): it is set back to that size.
  const int mostW = std::max(client_.Width(), static_cast<int>(all.w * ratio));
  const int mostH = std::max(client_.Height(), static_cast<int>(all.h * ratio));
  oversize_ = all.w > 0 && (w > mostW || h > mostH);
  if (oversize_) {
    SDL_SetWindowSize(window_.get(), static_cast<int>(std::min(w, mostW) / ratio),
                      static_cast<int>(std::min(h, mostH) / ratio));
  }
}

void SdlWindow::OnKey(const SDL_KeyboardEvent& key) {
  const int scancode = key.keysym.scancode;
  const auto taken = std::find(swallowed_.begin(), swallowed_.end(), scancode);
  if (key.type == SDL_KEYDOWN) {
    if (taken != swallowed_.end()) return;  // a repeat of a key the platform took
    // Only a new press toggles: a held Enter that repeats once Alt is pressed stays the
    // game's, or its release would never reach the game.
    if (key.repeat == 0 && IsFullscreenToggle(key.keysym.sym, key.keysym.mod)) {
      swallowed_.push_back(scancode);
      if (SetFullscreen(!fullscreen_) && onFullscreenChanged_) onFullscreenChanged_(fullscreen_);
      return;
    }
    // Auto-repeat included: a held arrow counts again.
    if (sink_ != nullptr)
      sink_->OnKeyDown(keys_.GameKey(key.keysym.sym, scancode), VirtualKeyFromSdl(key.keysym.sym, scancode));
  } else {
    if (taken != swallowed_.end()) {
      swallowed_.erase(taken);
      return;
    }
    if (sink_ != nullptr) sink_->OnKeyUp(keys_.GameKey(key.keysym.sym, scancode));
  }
}

void SdlWindow::DoEvents() {
  if (!resizeReported_ && sink_ != nullptr) {
    resizeReported_ = true;
    sink_->OnResize(client_.Width(), client_.Height());
  }
  pads_.Poll();
  // One look at the system's events per call: polling pumps again for each event taken.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (pads_.Handle(e, padKeys_)) continue;
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        OnKey(e.key);
        break;
      case SDL_QUIT:
        if (!closed_ && sink_ != nullptr) {
          closed_ = true;
          sink_->OnClose();
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          SizeChanged();
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE && !closed_ && sink_ != nullptr) {
          closed_ = true;
          sink_->OnClose();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && surface_ != nullptr && !redraw_) {
          SendToScreen(surface_, SDL_Rect{0, 0, surface_->w, surface_->h});  // it still holds the last picture
        }
        break;
      case SDL_DROPFILE:
        if (e.drop.file != nullptr) {
          const std::unique_ptr<char, decltype(&SDL_free)> name(e.drop.file, &SDL_free);
          // SDL gives the name in UTF-8, whatever the system's own encoding of names.
          if (sink_ != nullptr) sink_->OnFileDropped(PathFromUtf8(name.get()));
        }
        break;
      default:
        break;
    }
  }
  // A new size shows at once, even on a screen that presents nothing new for a while.
  if (redraw_) Show(false);
}

void SdlWindow::WaitEvents(uint32_t ms) {
  if (ms == 0) return;
  // The pads are read by DoEvents, not by SDL's wait: while one is plugged in, the wait ends
  // after at most 10 ms so that its buttons reach the game as promptly as keys.
  if (pads_.Count() > 0) ms = std::min<uint32_t>(ms, 10);
  // On X11 and Windows this blocks on the display's connection until an event comes, a
  // wake is posted or the time is up.
  SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<uint32_t>(ms, 1u << 30)));
}

void SdlWindow::Wake() {
  if (wakeEvent_ == static_cast<Uint32>(-1)) return;
  SDL_Event e{};
  e.type = wakeEvent_;
  SDL_PushEvent(&e);  // taken and dropped by the next DoEvents
}

void SdlWindow::SetCaption(const std::string& caption) {
  SDL_SetWindowTitle(window_.get(), caption.empty() ? caption_.c_str() : caption.c_str());
}

Rect SdlWindow::GetWindowRect() { return Rect{0, 0, client_.Width(), client_.Height()}; }

void SdlWindow::Present(const Surface& picture, const Rect& srcRect, const Rect& dest) {
  int64_t sx = srcRect.Left, sy = srcRect.Top;
  int64_t dx = dest.Left, dy = dest.Top;
  int64_t w = std::min<int64_t>(int64_t{srcRect.Right} - srcRect.Left, int64_t{dest.Right} - dest.Left);
  int64_t h = std::min<int64_t>(int64_t{srcRect.Bottom} - srcRect.Top, int64_t{dest.Bottom} - dest.Top);
  ClipSpan(sx, dx, w, picture.Width(), client_.Width());
  ClipSpan(sy, dy, h, picture.Height(), client_.Height());
  // Only the part drawn into since the last present, when the client picture holds the rest:
  // the same picture presented the same way, and no redraw of the whole window due. Anything
  // else copies the whole rectangle.
  const bool whole = redraw_ || &picture != lastPicture_ || srcRect != lastSrc_ || dest != lastDest_;
  lastPicture_ = &picture;
  lastSrc_ = srcRect;
  lastDest_ = dest;
  // In a window at scale 1 showing the picture as it is, the pixels copied go straight to the
  // window as well: one pass over them, not two. Only while every earlier change is shown: the
  // window surface then differs from the client picture in nothing but what is copied now.
  SDL_Surface* s = redraw_ || oversize_ ? nullptr : SDL_GetWindowSurface(window_.get());
  const bool direct = s != nullptr && s == surface_ && shown_.scale == 1 && !SDL_MUSTLOCK(s) &&
                      SameChannelOrder(client_.Format(), s->format->format) && !client_.Changed();
  Uint32* mirror = direct ? reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + shown_.y * s->pitch) + shown_.x
                          : nullptr;
  const int mirrorPitch = s == nullptr ? 0 : s->pitch / 4;
  // What is copied is still compared with what the client picture holds, and only what differs
  // is shown: a frame of the game fills the whole picture before drawing it again, so all of it
  // is touched while little of it changes. Converting the touched part without comparing saved
  // no measurable time at scale 1 (the frame-and-present benchmark, under Xvfb) and cost more
  // at scale 3, where every pixel shown is scaled and sent nine times over; and comparing
  // keeps what goes to the display, or to a page's canvas, to what changed.
  const auto copy = [&](const Rect& part) {
    const int64_t left = std::max<int64_t>(part.Left, sx), top = std::max<int64_t>(part.Top, sy);
    const int64_t right = std::min<int64_t>(part.Right, sx + w), bottom = std::min<int64_t>(part.Bottom, sy + h);
    if (left >= right || top >= bottom) return;
    client_.Write(picture, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                  static_cast<int>(bottom - top), static_cast<int>(dx + left - sx), static_cast<int>(dy + top - sy),
                  mirror, mirrorPitch);
  };
  if (w > 0 && h > 0) {
    if (whole) {
      copy(Rect{static_cast<int32_t>(sx), static_cast<int32_t>(sy), static_cast<int32_t>(sx + w),
                static_cast<int32_t>(sy + h)});
    } else {
      for (const Rect& part : picture.Touched()) copy(part);
    }
  }
  // A picture like the last one costs no drawing and no call to the display.
  if (client_.Changed() || redraw_) Show(direct);
}

void SdlWindow::Show(bool changesShown) {
  if (oversize_) return;  // waiting for the smaller size asked for
  SDL_Surface* s = SDL_GetWindowSurface(window_.get());
  if (s == nullptr) return;  // a copy that does not take place leaves the last picture
  const PixelSize client{client_.Width(), client_.Height()};
  if (s != surface_ || redraw_) {
    surface_ = s;
    redraw_ = false;
    // Nor does the next present trust what is kept: it copies the whole picture again.
    lastPicture_ = nullptr;
    client_.UseFormatOf(s->format->format);
    client_.TakeChanged();
    shown_ = ShowClient(PixelSize{s->w, s->h}, client);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
    if (shown_.scale >= 1) {
      ScaleInto(client_, Rect{0, 0, client.w, client.h}, shown_, s);
    } else {
      ShrinkInto(client_, shown_, s);
    }
    SendToScreen(s, SDL_Rect{0, 0, s->w, s->h});
    return;
  }
  if (shown_.scale < 1) {
    client_.TakeChanged();
    ShrinkInto(client_, shown_, s);
    const SDL_Rect all{shown_.x, shown_.y, shown_.w, shown_.h};
    SendToScreen(s, all);
    return;
  }
  // Only what changed goes to the screen, in one rectangle around it: a game changes much of
  // its picture every frame, and one request costs less than many small ones.
  SDL_Rect changed{0, 0, 0, 0};
  for (const Rect& part : client_.TakeChanged()) {
    if (!changesShown) ScaleInto(client_, part, shown_, s);
    const SDL_Rect r = OutputRect(part, shown_);
    SDL_UnionRect(&changed, &r, &changed);
  }
  if (!SDL_RectEmpty(&changed)) SendToScreen(s, changed);
}

void SdlWindow::SendToScreen(SDL_Surface* s, const SDL_Rect& part) {
  if (sendToScreen_) {
    sendToScreen_(*s, part);
  } else {
    SDL_UpdateWindowSurfaceRects(window_.get(), &part, 1);
  }
}

}  // namespace pm
