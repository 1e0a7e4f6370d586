#pragma once
// Block sprites: one cell, shaded from the full colour at the top-left to half darker at the
// bottom-right, on black (transparent when copied).
#include <array>
#include <cstdint>

#include "platform/colour.h"
#include "platform/surface.h"

namespace pm {

// Base values of blocks 1..7 (index 0 unused).
constexpr std::array<Colour, 8> kBlockColours = {
    0, 0x8080FF, 0xFF8000, 0xFF80FF, 0x80FF80, 0x80FFFF, 0xFFFF80, 0xFFFFFF};

// Replaces sprite with a new one of cellSize x cellSize drawn from base colour c.
void BoxCreate(Surface& sprite, int16_t cellSize, Colour c);

// Makes all seven sprites (index 0 stays empty), in block order.
void CreateBlockSprites(std::array<Surface, 8>& sprites, int16_t cellSize);

}  // namespace pm
