#pragma once
// Colours are 0x00BBGGRR: red in the low byte.
#include <cstdint>

namespace pm {

using Colour = uint32_t;

constexpr Colour kBlack = 0x000000;
constexpr Colour kWhite = 0xFFFFFF;

// Each fraction clamped to 0..1, times 255, nearest integer (halves to even).
Colour CreateColorRGBA(float r, float g, float b, float a);
// A channel byte / 255, single precision.
float ColorGetRed(Colour c);
float ColorGetGreen(Colour c);
float ColorGetBlue(Colour c);

}  // namespace pm
