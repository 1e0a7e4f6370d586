// The picture copied into SDL surfaces of every format a window may have: the fast path for
// the usual ones and SDL's conversion for the rest give the same colours.
#include "platform/sdl/sdl_pixels.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/surface.h"

namespace pm {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

// The colour at (x, y) of an SDL surface, as 0x00BBGGRR.
Colour At(SDL_Surface* s, int x, int y) {
  Uint32 p = 0;
  const auto* at = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  std::memcpy(&p, at, s->format->BytesPerPixel);
  if (SDL_BYTEORDER == SDL_BIG_ENDIAN) p >>= 8 * (4 - s->format->BytesPerPixel);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(p, s->format, &r, &g, &b);
  return static_cast<Colour>((b << 16) | (g << 8) | r);
}

// What a colour becomes in the format: the same for 8 bits a channel, rounded for fewer.
Colour InFormat(const SDL_PixelFormat* f, Colour c) {
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(SDL_MapRGB(f, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), f, &r, &g, &b);
  return static_cast<Colour>((b << 16) | (g << 8) | r);
}

TEST(CopyPixels, EveryWindowFormatGetsTheSameColours) {
  Surface picture(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) picture.PutPixel(x, y, static_cast<Colour>(0x10 * x + 0x2300 * y + 0x4A0000 * (x ^ y)));
  picture.PutPixel(2, 1, 0x0000FF);  // pure red
  picture.PutPixel(3, 1, 0xFF0000);  // pure blue
  for (const Uint32 format : {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_XBGR8888,
                              SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24,
                              SDL_PIXELFORMAT_RGB565}) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    const std::unique_ptr<SDL_Surface, SurfaceDeleter> s(SDL_CreateRGBSurfaceWithFormat(0, 8, 7, 32, format));
    ASSERT_NE(s, nullptr) << SDL_GetError();
    SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 1, 2, 3));
    const Colour background = At(s.get(), 0, 0);
    // Columns 1..4 and rows 1..3 of the picture to (3, 2).
    CopyPixels(picture, 1, 1, 4, 3, s.get(), 3, 2);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
        const Colour expected = inside ? InFormat(s->format, picture.Pixel(x - 2, y - 1)) : background;
        ASSERT_EQ(At(s.get(), x, y), expected) << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace pm
