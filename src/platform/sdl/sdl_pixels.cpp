#include "platform/sdl/sdl_pixels.h"

#include "platform/surface.h"

namespace pm {

void CopyPixels(const Surface& picture, int sx, int sy, int w, int h, SDL_Surface* to, int dx, int dy) {
  if (w <= 0 || h <= 0) return;
  if (SDL_MUSTLOCK(to)) SDL_LockSurface(to);
  const Colour* src = picture.Pixels().data() + static_cast<ptrdiff_t>(sy) * picture.Width() + sx;
  auto* dst = static_cast<Uint8*>(to->pixels) + static_cast<ptrdiff_t>(dy) * to->pitch + dx * to->format->BytesPerPixel;
  const Uint32 format = to->format->format;
  if (format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888) {
    // The usual window format: swapping red and blue in a plain loop is several times faster
    // than SDL's general conversion, and this runs every frame.
    for (int y = 0; y < h; ++y) {
      const Colour* in = src + static_cast<ptrdiff_t>(y) * picture.Width();
      auto* out = reinterpret_cast<Uint32*>(dst + static_cast<ptrdiff_t>(y) * to->pitch);
      for (int x = 0; x < w; ++x) {
        const Colour c = in[x];
        out[x] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
      }
    }
  } else {
    // The picture's 0x00BBGGRR words are SDL's XBGR8888.
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_XBGR8888, src, picture.Width() * 4, format, dst, to->pitch);
  }
  if (SDL_MUSTLOCK(to)) SDL_UnlockSurface(to);
}

}  // namespace pm
