#include "platform/colour.h"

#include "common/round_even.h"

namespace pm {

namespace {
// A fraction below 0 (or NaN) gives 0 and one above 1 gives 255.
uint32_t ChannelByte(float f) { return RoundTo<uint8_t>(static_cast<double>(f) * 255.0); }
}  // namespace

Colour CreateColorRGBA(float r, float g, float b, float /*a*/) {
  return ChannelByte(r) | (ChannelByte(g) << 8) | (ChannelByte(b) << 16);
}

float ColorGetRed(Colour c) { return static_cast<float>(c & 0xFF) / 255.0f; }
float ColorGetGreen(Colour c) { return static_cast<float>((c >> 8) & 0xFF) / 255.0f; }
float ColorGetBlue(Colour c) { return static_cast<float>((c >> 16) & 0xFF) / 255.0f; }

}  // namespace pm
