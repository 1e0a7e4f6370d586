#include "platform/colour.h"

#include <algorithm>

#include "common/round_even.h"

namespace pm {

namespace {
uint32_t ChannelByte(float f) {
  if (!(f > 0.0f)) return 0;  // also NaN, which clamp would pass through to the cast
  const double clamped = std::min(static_cast<double>(f), 1.0);
  return static_cast<uint32_t>(RoundEven(clamped * 255.0));
}
}  // namespace

Colour CreateColorRGBA(float r, float g, float b, float /*a*/) {
  return ChannelByte(r) | (ChannelByte(g) << 8) | (ChannelByte(b) << 16);
}

float ColorGetRed(Colour c) { return static_cast<float>(c & 0xFF) / 255.0f; }
float ColorGetGreen(Colour c) { return static_cast<float>((c >> 8) & 0xFF) / 255.0f; }
float ColorGetBlue(Colour c) { return static_cast<float>((c >> 16) & 0xFF) / 255.0f; }

}  // namespace pm
