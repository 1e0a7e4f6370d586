#include "video/yuv_picture.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace pm {

namespace {

// BT.709 from full-range R, G, B to limited-range Y, Cb, Cr: the coefficients times 2^16.
constexpr int32_t Fixed(double v) { return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
constexpr double kLuma = 219.0 / 255.0, kChroma = 224.0 / 255.0;
constexpr int32_t kYr = Fixed(kLuma * kR), kYg = Fixed(kLuma * kG), kYb = Fixed(kLuma * kB);
constexpr int32_t kCbR = Fixed(-kChroma * kR / (2 * (1 - kB))), kCbG = Fixed(-kChroma * kG / (2 * (1 - kB))),
                  kCbB = Fixed(kChroma / 2);
constexpr int32_t kCrR = Fixed(kChroma / 2), kCrG = Fixed(-kChroma * kG / (2 * (1 - kR))),
                  kCrB = Fixed(-kChroma * kB / (2 * (1 - kR)));
constexpr int32_t kHalf = 1 << 15;

// One channel of a colour: offset + the weighted R, G and B, rounded.
inline uint8_t Channel(int32_t offset, int32_t wr, int32_t wg, int32_t wb, uint32_t colour) {
  const auto r = static_cast<int32_t>(colour & 0xFF), g = static_cast<int32_t>((colour >> 8) & 0xFF),
             b = static_cast<int32_t>((colour >> 16) & 0xFF);
  return static_cast<uint8_t>(((offset << 16) + wr * r + wg * g + wb * b + kHalf) >> 16);
}
inline uint8_t LumaOf(uint32_t c) { return Channel(16, kYr, kYg, kYb, c); }
inline uint8_t CbOf(uint32_t c) { return Channel(128, kCbR, kCbG, kCbB, c); }
inline uint8_t CrOf(uint32_t c) { return Channel(128, kCrR, kCrG, kCrB, c); }

// out[x * S + k] = in[x] for k < S: each value S times. S known when compiling, so the
// copies are unrolled instead of one call of memset for each value.
template <size_t S>
void SpreadBy(const uint8_t* in, size_t n, uint8_t* out) {
  for (size_t x = 0; x < n; ++x)
    for (size_t k = 0; k < S; ++k) out[x * S + k] = in[x];
}

void Spread(const uint8_t* in, size_t n, size_t times, uint8_t* out) {
  switch (times) {
    case 1:
      std::memcpy(out, in, n);
      return;
    case 2:
      return SpreadBy<2>(in, n, out);
    case 3:
      return SpreadBy<3>(in, n, out);
    case 4:
      return SpreadBy<4>(in, n, out);
    case 5:
      return SpreadBy<5>(in, n, out);
    case 6:
      return SpreadBy<6>(in, n, out);
    case 7:
      return SpreadBy<7>(in, n, out);
    case 8:
      return SpreadBy<8>(in, n, out);
    default:
      for (size_t x = 0; x < n; ++x) std::memset(out + x * times, in[x], times);
  }
}

}  // namespace

Yuv ToYuv(uint32_t colour) { return Yuv{LumaOf(colour), CbOf(colour), CrOf(colour)}; }

void ToYuv420(const uint32_t* pixels, int width, int height, int stride, int scale, uint8_t* const planes[3],
              const int linesize[3]) {
  const size_t w = static_cast<size_t>(width), s = static_cast<size_t>(scale);
  // The luma of a row, and the chroma of each picture pixel, kept while the luma is written;
  // kept from one picture to the next, so that no picture waits for new memory.
  thread_local std::vector<uint8_t> lumaBuffer, cbBuffer, crBuffer;
  std::vector<uint8_t>& luma = lumaBuffer;
  std::vector<uint8_t>& cb = cbBuffer;
  std::vector<uint8_t>& cr = crBuffer;
  luma.resize(w);
  cb.resize(w * static_cast<size_t>(height));
  cr.resize(cb.size());

  // Luma: one output row from each picture row, copied to the scale - 1 rows below it.
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    uint8_t* cbRow = &cb[static_cast<size_t>(y) * w];
    uint8_t* crRow = &cr[static_cast<size_t>(y) * w];
    // A game's pictures are runs of a few flat colours: each run is converted once.
    uint32_t last = row[0];
    Yuv v = ToYuv(last);
    for (size_t x = 0; x < w; ++x) {
      if (row[x] != last) {
        last = row[x];
        v = Yuv{LumaOf(last), CbOf(last), CrOf(last)};
      }
      luma[x] = v.y;
      cbRow[x] = v.cb;
      crRow[x] = v.cr;
    }
    uint8_t* out = planes[0] + static_cast<std::ptrdiff_t>(y) * scale * linesize[0];
    Spread(luma.data(), w, s, out);
    for (int k = 1; k < scale; ++k) std::memcpy(out + static_cast<std::ptrdiff_t>(k) * linesize[0], out, w * s);
  }

  // Chroma: sample (cx, cy) stands for luma (2cx .. 2cx + 1, 2cy .. 2cy + 1).
  const int chromaHeight = height * scale / 2;
  if (scale % 2 == 0) {
    // Those lie within one pixel: its chroma, repeated.
    const size_t half = s / 2;
    for (int y = 0; y < height; ++y) {
      for (int plane = 1; plane <= 2; ++plane) {
        const uint8_t* source = &(plane == 1 ? cb : cr)[static_cast<size_t>(y) * w];
        uint8_t* out =
            planes[plane] + static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(half) * linesize[plane];
        Spread(source, w, half, out);
        for (size_t k = 1; k < half; ++k)
          std::memcpy(out + static_cast<std::ptrdiff_t>(k) * linesize[plane], out, w * half);
      }
    }
    return;
  }
  // At odd scales a sample may straddle two pixels each way: the average of the four.
  const size_t chromaWidth = w * s / 2;
  thread_local std::vector<size_t> leftBuffer, rightBuffer;
  std::vector<size_t>& left = leftBuffer;
  std::vector<size_t>& right = rightBuffer;
  left.resize(chromaWidth);
  right.resize(chromaWidth);
  for (size_t cx = 0; cx < chromaWidth; ++cx) {
    left[cx] = 2 * cx / s;
    right[cx] = (2 * cx + 1) / s;
  }
  for (int cy = 0; cy < chromaHeight; ++cy) {
    const size_t top = static_cast<size_t>(2 * cy / scale) * w, bottom = static_cast<size_t>((2 * cy + 1) / scale) * w;
    for (int plane = 1; plane <= 2; ++plane) {
      const std::vector<uint8_t>& c = plane == 1 ? cb : cr;
      uint8_t* out = planes[plane] + static_cast<std::ptrdiff_t>(cy) * linesize[plane];
      for (size_t cx = 0; cx < chromaWidth; ++cx) {
        const size_t l = left[cx], r = right[cx];
        out[cx] = static_cast<uint8_t>((c[top + l] + c[top + r] + c[bottom + l] + c[bottom + r] + 2) / 4);
      }
    }
  }
}

}  // namespace pm
