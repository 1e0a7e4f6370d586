// The client picture kept in memory and shown in SDL surfaces of every format a window may
// have: enlarged to whole squares, shrunk smoothly, the fast path for the usual formats and
// SDL's conversion for the rest giving the same colours.
#include "platform/sdl/sdl_pixels.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/sdl/sdl_client_picture.h"
#include "platform/surface.h"

namespace pm {
namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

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

// A picture whose every pixel differs from its neighbours, pure red and blue among them.
Surface Pattern(int w, int h) {
  Surface picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) picture.PutPixel(x, y, static_cast<Colour>(0x10 * x + 0x2300 * y + 0x4A0000 * (x ^ y)));
  picture.PutPixel(2, 1, 0x0000FF);
  picture.PutPixel(3, 1, 0xFF0000);
  return picture;
}

constexpr Uint32 kFormats[] = {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_XBGR8888,
                               SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB24,    SDL_PIXELFORMAT_BGR24,
                               SDL_PIXELFORMAT_RGB565};

TEST(ScaleInto, EveryFormatGetsSquaresOfTheSameColours) {
  const Surface picture = Pattern(6, 5);
  for (const Uint32 format : kFormats) {
    for (const int scale : {1, 2, 3, 4, 5}) {
      SCOPED_TRACE(std::string(SDL_GetPixelFormatName(format)) + " scale " + std::to_string(scale));
      ClientPicture client(9, 7);
      client.UseFormatOf(format);
      // Columns 1..4 and rows 1..3 of the picture to (3, 2) of the client picture.
      client.Write(picture, 1, 1, 4, 3, 3, 2);
      const SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 9 * scale + 3, 7 * scale + 1, 32, format));
      ASSERT_NE(s, nullptr) << SDL_GetError();
      SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, 1, 2, 3));
      const Colour background = At(s.get(), 0, 0);
      const ShownRect shown = ShowClient(PixelSize{s->w, s->h}, PixelSize{9, 7});
      ASSERT_EQ(shown.scale, scale);
      // Only part of the client picture: the rest of the surface is left as it was.
      ScaleInto(client, Rect{2, 1, 8, 6}, shown, s.get());
      for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
          const int cx = (x - shown.x) / scale, cy = (y - shown.y) / scale;
          const bool inPart = x >= shown.x && y >= shown.y && cx >= 2 && cx < 8 && cy >= 1 && cy < 6;
          const bool inPicture = cx >= 3 && cx < 7 && cy >= 2 && cy < 5;
          const Colour expected = !inPart ? background : inPicture ? InFormat(s->format, picture.Pixel(cx - 2, cy - 1)) : 0;
          ASSERT_EQ(At(s.get(), x, y), expected) << x << "," << y;
        }
      }
    }
  }
}

TEST(ShrinkInto, AveragesThePixelsEachOutputPixelCovers) {
  // A 4 x 2 picture of two colours shrunk to 2 x 1: each output pixel the mean of a 2 x 2 block.
  Surface picture(4, 2);
  picture.BltColorFill(Rect{0, 0, 2, 2}, 0x000000);
  picture.BltColorFill(Rect{2, 0, 4, 2}, 0xFFFFFF);
  picture.PutPixel(0, 0, 0x0000FF);  // red 255 in one of four
  for (const Uint32 format : kFormats) {
    SCOPED_TRACE(SDL_GetPixelFormatName(format));
    ClientPicture client(4, 2);
    client.UseFormatOf(format);
    client.Write(picture, 0, 0, 4, 2, 0, 0);
    const SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, 2, 3, 32, format));
    SDL_FillRect(s.get(), nullptr, 0);
    const ShownRect shown = ShowClient(PixelSize{2, 3}, PixelSize{4, 2});
    ASSERT_EQ(shown, (ShownRect{0, 1, 2, 1, 0}));
    ShrinkInto(client, shown, s.get());
    EXPECT_EQ(At(s.get(), 0, 1), InFormat(s->format, 0x000040));  // 255 / 4, rounded
    EXPECT_EQ(At(s.get(), 1, 1), InFormat(s->format, 0xFFFFFF));
    EXPECT_EQ(At(s.get(), 0, 0), 0u) << "outside the shown rectangle";
  }
}

TEST(ClientPicture, TracksTheRunsThatChanged) {
  constexpr int rw = ClientPicture::kRunWidth;
  ClientPicture client(3 * rw + 5, 4);
  EXPECT_TRUE(client.Changed()) << "a new picture has everything to show";
  EXPECT_EQ(client.TakeChanged(), (std::vector<Rect>{{0, 0, 3 * rw + 5, 4}}));
  EXPECT_FALSE(client.Changed());

  Surface picture(2 * rw, 4);  // black: writing it changes nothing
  client.Write(picture, 0, 0, 2 * rw, 4, 5, 0);
  EXPECT_FALSE(client.Changed()) << "the same pixels again are no change";

  // Written 5 pixels to the right: picture column rw is in the second run, 2 * rw - 1 in the third.
  picture.PutPixel(rw, 0, 0x123456);
  picture.PutPixel(2 * rw - 1, 0, 0x123456);
  picture.PutPixel(rw, 1, 0x123456);
  picture.PutPixel(rw + 3, 2, 0x123456);
  client.Write(picture, 0, 0, 2 * rw, 4, 5, 0);
  EXPECT_EQ(client.TakeChanged(), (std::vector<Rect>{{rw, 0, 3 * rw, 1}, {rw, 1, 2 * rw, 3}}))
      << "neighbouring runs merged along a row, equal ones down the rows";
  EXPECT_EQ(client.At(rw + 5, 0), 0xFF563412u) << "XRGB8888 with the game's red and blue swapped";

  // Written to a mirror at the same time, exactly the written rectangle.
  std::vector<Uint32> mirror(static_cast<size_t>(client.Width()) * client.Height(), 7u);
  picture.PutPixel(0, 3, 0xABCDEF);
  client.Write(picture, 0, 0, 2 * rw, 4, 5, 0, mirror.data(), client.Width());
  EXPECT_EQ(mirror[static_cast<size_t>(3) * client.Width() + 5], 0xFFEFCDABu);
  EXPECT_EQ(mirror[static_cast<size_t>(rw) + 5], 0xFF563412u);
  EXPECT_EQ(mirror[4], 7u);
  EXPECT_EQ(mirror[static_cast<size_t>(2 * rw) + 5], 7u);
  EXPECT_EQ(client.TakeChanged(), (std::vector<Rect>{{0, 3, rw, 4}}));

  client.UseFormatOf(SDL_PIXELFORMAT_ABGR8888);
  EXPECT_EQ(client.Format(), static_cast<Uint32>(SDL_PIXELFORMAT_XBGR8888));
  EXPECT_EQ(client.At(rw + 5, 0), 0xFF123456u) << "converted once";
  EXPECT_TRUE(client.Changed());
}

}  // namespace
}  // namespace pm
