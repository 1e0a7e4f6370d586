/*
 * Copies a client picture into an SDL surface, either enlarged by a whole factor or averaged down.
 * ScaleInto widens each picture row once, straight into the surface when the channel order matches
 * and otherwise through a buffer that PutRow converts, then duplicates the finished line
 * downwards. ShrinkInto sums the picture pixels under each output pixel, builds a row of averages
 * and hands it to PutRow. Both hold a SurfaceLock for as long as they write pixels, and neither
 * clips, so the target rectangle must lie inside the surface.
 */
#include "platform/sdl/sdl_pixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_client_picture.h"
#include "platform/sdl/vector_words.h"

namespace pm {

namespace {

// Each of n words scale times, the small scales four words at a time.
void Widen2(const Uint32* in, int n, Uint32* out) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Words4 v = Load4(in + i);
    // Words a b c d become a a b b here and c c d d in the next store.
    Store4(out + 2 * i, __builtin_shufflevector(v, v, 0, 0, 1, 1));
    Store4(out + 2 * i + 4, __builtin_shufflevector(v, v, 2, 2, 3, 3));
  }
  // Takes the up to three words left when n is not a multiple of four.
  for (; i < n; ++i) out[2 * i] = out[2 * i + 1] = in[i];
}
void Widen3(const Uint32* in, int n, Uint32* out) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const Words4 v = Load4(in + i);
    // Words a b c d fill three stores: a a a b, then b b c c, then c d d d.
    Store4(out + 3 * i, __builtin_shufflevector(v, v, 0, 0, 0, 1));
    Store4(out + 3 * i + 4, __builtin_shufflevector(v, v, 1, 1, 2, 2));
    Store4(out + 3 * i + 8, __builtin_shufflevector(v, v, 2, 3, 3, 3));
  }
  for (; i < n; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
}
void Widen4(const Uint32* in, int n, Uint32* out) {
  for (int i = 0; i < n; ++i) {
    const Words4 v = {in[i], in[i], in[i], in[i]};
    Store4(out + 4 * i, v);
  }
}
void Widen(const Uint32* in, int n, int scale, Uint32* out) {
  switch (scale) {
    case 1: std::memcpy(out, in, sizeof(Uint32) * static_cast<size_t>(n)); return;
    case 2: Widen2(in, n, out); return;
    case 3: Widen3(in, n, out); return;
    case 4: Widen4(in, n, out); return;
    default:
      for (int i = 0; i < n; ++i) std::fill_n(out + static_cast<ptrdiff_t>(i) * scale, scale, in[i]);
  }
}

// Steps in bytes, because pitch is a byte count and may include padding after the last pixel of a
// line.
Uint8* PixelAt(SDL_Surface* s, int x, int y) {
  return static_cast<Uint8*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch +
         static_cast<ptrdiff_t>(x) * s->format->BytesPerPixel;
}

// Holds the lock for a scope, so every return releases it. s_ stays null for a surface that needs
// no locking, and the destructor then does nothing.
class SurfaceLock {
 public:
  explicit SurfaceLock(SDL_Surface* s) : s_(SDL_MUSTLOCK(s) ? s : nullptr) {
    if (s_ != nullptr) SDL_LockSurface(s_);
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  ~SurfaceLock() {
    if (s_ != nullptr) SDL_UnlockSurface(s_);
  }

 private:
  SDL_Surface* s_;
};

// Puts one output row of picture-format words at (x, y), converting when the surface differs.
void PutRow(const Uint32* words, int n, Uint32 format, SDL_Surface* to, int x, int y) {
  Uint8* at = PixelAt(to, x, y);
  if (SameChannelOrder(format, to->format->format)) {
    std::memcpy(at, words, sizeof(Uint32) * static_cast<size_t>(n));
  } else {
    // With a height of 1 neither pitch is used to step to another line.
    SDL_ConvertPixels(n, 1, format, words, n * 4, to->format->format, at, to->pitch);
  }
}

}  // namespace

// Formats that differ only in having X or A in the top byte count as equal, since colours sit in
// the same bits. A picture format other than XRGB8888 is taken to be XBGR8888.
bool SameChannelOrder(Uint32 pictureFormat, Uint32 surfaceFormat) {
  if (pictureFormat == SDL_PIXELFORMAT_XRGB8888)
    return surfaceFormat == SDL_PIXELFORMAT_XRGB8888 || surfaceFormat == SDL_PIXELFORMAT_ARGB8888;
  return surfaceFormat == SDL_PIXELFORMAT_XBGR8888 || surfaceFormat == SDL_PIXELFORMAT_ABGR8888;
}

// With shown.x 5 and scale 3, a part from Left 10 to Right 20 starts at x 35 and is 30 wide.
SDL_Rect OutputRect(const Rect& part, const ShownRect& shown) {
  return SDL_Rect{shown.x + part.Left * shown.scale, shown.y + part.Top * shown.scale,
                  (part.Right - part.Left) * shown.scale, (part.Bottom - part.Top) * shown.scale};
}

void ScaleInto(const ClientPicture& picture, const Rect& part, const ShownRect& shown, SDL_Surface* to) {
  const int n = part.Right - part.Left;
  if (n <= 0 || part.Bottom <= part.Top || shown.scale < 1) return;
  const SurfaceLock lock(to);
  const SDL_Rect out = OutputRect(part, shown);
  const bool direct = SameChannelOrder(picture.Format(), to->format->format);
  std::vector<Uint32> converted;  // one widened row, for surfaces of another format
  if (!direct) converted.resize(static_cast<size_t>(out.w));
  // Counted in the surface's own pixel size: 30 output pixels take 60 bytes at two bytes each.
  // Copying the whole pitch instead would overwrite what lies beside the part.
  const size_t rowBytes = static_cast<size_t>(out.w) * to->format->BytesPerPixel;
  for (int y = part.Top; y < part.Bottom; ++y) {
    const int top = out.y + (y - part.Top) * shown.scale;
    Uint8* first = PixelAt(to, out.x, top);
    if (direct) {
      Widen(picture.Row(y) + part.Left, n, shown.scale, reinterpret_cast<Uint32*>(first));
    } else {
      Widen(picture.Row(y) + part.Left, n, shown.scale, converted.data());
      PutRow(converted.data(), out.w, picture.Format(), to, out.x, top);
    }
    // The other rows of the squares are copies of the first.
    for (int k = 1; k < shown.scale; ++k) std::memcpy(first + static_cast<ptrdiff_t>(k) * to->pitch, first, rowBytes);
  }
}

void ShrinkInto(const ClientPicture& picture, const ShownRect& shown, SDL_Surface* to) {
  if (shown.w <= 0 || shown.h <= 0) return;
  const SurfaceLock lock(to);
  const int cw = picture.Width(), ch = picture.Height();
  // The picture columns [columnStart[x], columnStart[x + 1]) fall in output column x; at
  // least one each, since the output is smaller than the picture.
  std::vector<int> columnStart(static_cast<size_t>(shown.w) + 1);
  // A picture 640 wide shown 480 wide gives starts 0, 1, 2, 4, so output column 2 averages picture
  // columns 2 and 3. The 64-bit product cannot overflow.
  for (int x = 0; x <= shown.w; ++x) columnStart[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * cw / shown.w);
  std::vector<Uint32> sums(static_cast<size_t>(shown.w) * 3);
  std::vector<Uint32> row(static_cast<size_t>(shown.w));
  for (int y = 0; y < shown.h; ++y) {
    const int y0 = static_cast<int>(int64_t{y} * ch / shown.h);
    // At least one picture row is read, which keeps count below from being zero.
    const int y1 = std::max(y0 + 1, static_cast<int>(int64_t{y + 1} * ch / shown.h));
    std::fill(sums.begin(), sums.end(), 0u);
    for (int sy = y0; sy < y1; ++sy) {
      const Uint32* in = picture.Row(sy);
      for (int x = 0; x < shown.w; ++x) {
        Uint32* sum = &sums[static_cast<size_t>(x) * 3];
        for (int sx = columnStart[static_cast<size_t>(x)]; sx < columnStart[static_cast<size_t>(x) + 1]; ++sx) {
          // Channels are summed by bit position, so the same code serves both picture formats.
          sum[0] += in[sx] & 0xFFu;
          sum[1] += (in[sx] >> 8) & 0xFFu;
          sum[2] += (in[sx] >> 16) & 0xFFu;
        }
      }
    }
    for (int x = 0; x < shown.w; ++x) {
      const Uint32 count =
          static_cast<Uint32>((y1 - y0) * (columnStart[static_cast<size_t>(x) + 1] - columnStart[static_cast<size_t>(x)]));
      const Uint32* sum = &sums[static_cast<size_t>(x) * 3];
      // Adding half of count rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2. The top
      // byte is set to opaque for surfaces that read it as alpha.
      row[static_cast<size_t>(x)] = 0xFF000000u | ((sum[2] + count / 2) / count) << 16 |
                                    ((sum[1] + count / 2) / count) << 8 | ((sum[0] + count / 2) / count);
    }
    PutRow(row.data(), shown.w, picture.Format(), to, shown.x, shown.y + y);
  }
}

}  // namespace pm
