#include "platform/sdl/sdl_window.h"

#include <algorithm>

#include "platform/platform.h"
#include "platform/sdl/sdl_keys.h"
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
}  // namespace

SdlVideo::SdlVideo() {
  // The window surface is a plain buffer in memory: no GPU, no vsync, the loop paces itself.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw PlatformError(std::string("display: ") + SDL_GetError());
}

SdlVideo::~SdlVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

SdlWindow::SdlWindow(const std::string& caption, int clientWidth, int clientHeight) {
  window_.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, clientWidth,
                                 clientHeight, SDL_WINDOW_SHOWN));
  if (!window_) throw PlatformError(std::string("window: ") + SDL_GetError());
  // Keys arrive as key codes only; no input method gets in between.
  SDL_StopTextInput();
}

void SdlWindow::Resized(int width, int height) {
  if (sink_ == nullptr || (width == width_ && height == height_)) return;
  width_ = width;
  height_ = height;
  sink_->OnResize(width, height);
}

void SdlWindow::DoEvents() {
  if (!shown_ && sink_ != nullptr) {
    shown_ = true;
    int w = 0, h = 0;
    SDL_GetWindowSize(window_.get(), &w, &h);
    width_ = w;
    height_ = h;
    sink_->OnResize(w, h);
  }
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (sink_ == nullptr) continue;
    switch (e.type) {
      case SDL_KEYDOWN:  // auto-repeat included: a held arrow counts again
        sink_->OnKeyDown(VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode));
        break;
      case SDL_KEYUP:
        sink_->OnKeyUp(VirtualKeyFromSdl(e.key.keysym.sym, e.key.keysym.scancode));
        break;
      case SDL_QUIT:
        if (!closed_) {
          closed_ = true;
          sink_->OnClose();
        }
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Resized(e.window.data1, e.window.data2);
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE && !closed_) {
          closed_ = true;
          sink_->OnClose();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED && surface_ != nullptr) {
          SDL_UpdateWindowSurface(window_.get());  // it still holds the last picture
        }
        break;
      default:
        break;
    }
  }
}

Rect SdlWindow::GetWindowRect() {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window_.get(), &x, &y);
  SDL_GetWindowSize(window_.get(), &w, &h);
  return Rect{x, y, x + w, y + h};
}

SDL_Surface* SdlWindow::WindowSurface() {
  SDL_Surface* s = SDL_GetWindowSurface(window_.get());
  if (s != nullptr && s != surface_) {
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));  // the picture area is black
    surface_ = s;
  }
  return s;
}

void SdlWindow::Present(const Surface& picture, const Rect& srcRect, const Rect& dest) {
  SDL_Surface* s = WindowSurface();
  if (s == nullptr) return;  // a copy that does not take place leaves the last picture
  int originX = 0, originY = 0;
  SDL_GetWindowPosition(window_.get(), &originX, &originY);
  int64_t sx = srcRect.Left, sy = srcRect.Top;
  int64_t dx = int64_t{dest.Left} - originX, dy = int64_t{dest.Top} - originY;
  int64_t w = std::min<int64_t>(int64_t{srcRect.Right} - srcRect.Left, int64_t{dest.Right} - dest.Left);
  int64_t h = std::min<int64_t>(int64_t{srcRect.Bottom} - srcRect.Top, int64_t{dest.Bottom} - dest.Top);
  ClipSpan(sx, dx, w, picture.Width(), s->w);
  ClipSpan(sy, dy, h, picture.Height(), s->h);
  if (w > 0 && h > 0) {
    CopyPixels(picture, static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(w), static_cast<int>(h), s,
               static_cast<int>(dx), static_cast<int>(dy));
    // Only the picture changed: sending just its rectangle to the screen keeps a frame cheap.
    const SDL_Rect changed{static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(w), static_cast<int>(h)};
    SDL_UpdateWindowSurfaceRects(window_.get(), &changed, 1);
  }
}

}  // namespace pm
