// make_icons SIZE FILE: draws the game's icon, SIZE x SIZE pixels, and writes it to FILE as a
// PNG with transparent gaps between the blocks. The icon is a small board of the game's own
// block sprites with one row of a single colour, the line that is about to clear.
#include <array>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <string_view>

#include "platform/png_writer.h"
#include "platform/surface.h"
#include "present/sprites.h"

namespace {

// Block codes, row by row: four by four for the larger icons, two by two for the small ones,
// where four cells a side would leave too few pixels to show their shading.
constexpr int kLarge[4][4] = {{2, 5, 1, 6}, {4, 4, 4, 4}, {7, 3, 6, 1}, {5, 1, 2, 3}};
constexpr int kSmall[2][2] = {{2, 5}, {4, 4}};

template <int kCells>
pm::Surface DrawBoard(const int (&codes)[kCells][kCells], int size) {
  pm::Surface icon(size, size);
  const int cell = size / kCells;
  const int margin = (size - cell * kCells) / 2;  // sizes that do not divide are centred
  std::array<pm::Surface, 8> sprites;
  pm::CreateBlockSprites(sprites, static_cast<int16_t>(cell));
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      const pm::Surface& sprite = sprites[static_cast<size_t>(codes[row][column])];
      icon.BltFast(margin + column * cell, margin + row * cell, sprite, pm::Rect{0, 0, cell, cell});
    }
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_icons SIZE FILE\n";
    return 2;
  }
  const std::string_view text = argv[1];
  int size = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (ec != std::errc() || end != text.data() + text.size() || size < 8 || size > 1024) {
    std::cerr << "make_icons: the size must be a whole number from 8 to 1024\n";
    return 2;
  }
  const pm::Surface icon = size < 48 ? DrawBoard(kSmall, size) : DrawBoard(kLarge, size);
  if (!pm::WritePngKeyed(icon, argv[2])) {
    std::cerr << "make_icons: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
