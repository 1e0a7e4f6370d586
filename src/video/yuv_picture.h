#pragma once
// Pictures of 0x00BBGGRR words (in memory R, G, B, 0) as the three planes of BT.709
// limited-range 4:2:0 video, which every player and site takes, scaled by a whole number with
// nearest-neighbour sampling so the pixels stay sharp.
#include <cstdint>

namespace pm {

// The luma and chroma of one colour, BT.709 limited range (Y 16..235, Cb and Cr 16..240).
struct Yuv {
  uint8_t y, cb, cr;
};
Yuv ToYuv(uint32_t colour);

// Writes the width x height picture (stride words a row), scaled by scale, into planes: luma
// of (width x scale) x (height x scale), chroma of half that each way (both even). Each
// picture pixel becomes a scale x scale square of luma; a chroma sample takes the colour of
// the pixels its 2 x 2 luma samples lie in, averaged where they lie in more than one (only at
// odd scales).
void ToYuv420(const uint32_t* pixels, int width, int height, int stride, int scale, uint8_t* const planes[3],
              const int linesize[3]);

}  // namespace pm
