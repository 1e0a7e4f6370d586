#pragma once
// The window's client picture as the game sees it, kept in memory whatever size the window
// really is: what Present writes into, black elsewhere, in the 32-bit pixel format the window
// wants, with the tiles that changed since the window last showed them.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/rect.h"

namespace pm {

class Surface;

class ClientPicture {
 public:
  // Changes are tracked in runs of this many pixels along each row: wide enough that
  // comparing a run costs little more than copying it, narrow enough that an enlarged
  // picture is redrawn little beyond what changed.
  static constexpr int kRunWidth = 32;

  // Black, in SDL_PIXELFORMAT_XRGB8888, every tile changed.
  ClientPicture(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // SDL_PIXELFORMAT_XRGB8888 or SDL_PIXELFORMAT_XBGR8888; the top byte of each word is 0xFF,
  // so the words also pass for ARGB8888 or ABGR8888.
  Uint32 Format() const { return format_; }
  // Changes to the format whose channel order the output has (when it has one of the two),
  // so that showing the picture needs no conversion; the pixels are converted once.
  void UseFormatOf(Uint32 outputFormat);

  const Uint32* Row(int y) const { return words_.data() + static_cast<size_t>(y) * width_; }
  Uint32 At(int x, int y) const { return Row(y)[x]; }

  // Copies w x h pixels of picture from (sx, sy) to (dx, dy), both already clipped, and
  // marks the tiles in which a pixel changed. With a mirror (where client pixel (0, 0) is in
  // a surface of the same format that shows the picture one to one, and that surface's
  // pitch in words), the pixels go there too, in the same pass.
  void Write(const Surface& picture, int sx, int sy, int w, int h, int dx, int dy, Uint32* mirror = nullptr,
             int mirrorPitch = 0);

  bool Changed() const { return changedRuns_ > 0; }
  void MarkAllChanged();
  // The changed runs as rectangles of client pixels, neighbouring runs along a row merged
  // into one and a rectangle of the row above grown down when this row's is just as wide;
  // forgets them. Valid until the next call.
  const std::vector<Rect>& TakeChanged();

 private:
  int width_;
  int height_;
  int runsPerRow_;
  Uint32 format_ = SDL_PIXELFORMAT_XRGB8888;
  std::vector<Uint32> words_;
  std::vector<uint8_t> changed_;  // one flag for each run of each row
  int changedRuns_ = 0;
  std::vector<Rect> rects_;
  std::vector<size_t> open_;  // rectangles that reach the row before, which may grow
  std::vector<size_t> nextOpen_;
};

}  // namespace pm
