// Block sprites: shading, the exchanged red and blue, the transparent top row and left column.
#include "present/sprites.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

struct Tones {
  int block;
  Colour full;     // the base value with red and blue exchanged
  Colour quarter;  // every channel a quarter darker: 0xFF -> 0xBF, 0x80 -> 0x40, 0 stays 0
};
constexpr Tones kTones[] = {
    {1, 0xFF8080, 0xBF4040}, {2, 0x0080FF, 0x0040BF}, {3, 0xFF80FF, 0xBF40BF},
    {4, 0x80FF80, 0x40BF40}, {5, 0xFFFF80, 0xBFBF40}, {6, 0x80FFFF, 0x40BFBF},
    {7, 0xFFFFFF, 0xBFBFBF},
};

TEST(BoxCreate, ShadesFromTheExchangedBaseToAQuarterDarkerOnTheAntiDiagonal) {
  for (const Tones& t : kTones) {
    // At 128 px the top-left pixel's reduction (1/512) rounds away, showing the unshaded tone.
    Surface big;
    BoxCreate(big, 128, kBlockColours[static_cast<size_t>(t.block)]);
    EXPECT_EQ(big.Pixel(1, 1), t.full) << "block " << t.block;

    // (c - 1, 1) starts the last line drawn, reduced by exactly 0.25.
    Surface cell;
    BoxCreate(cell, 30, kBlockColours[static_cast<size_t>(t.block)]);
    EXPECT_EQ(cell.Pixel(29, 1), t.quarter) << "block " << t.block;
  }
}

TEST(BoxCreate, WhiteShadesDownToMidGrey) {
  Surface s;
  BoxCreate(s, 128, kBlockColours[7]);
  EXPECT_EQ(s.Pixel(1, 1), 0xFFFFFFu);
  EXPECT_EQ(s.Pixel(127, 127), 0x808080u);
  // Darker towards the corner all the way along the main diagonal.
  for (int i = 2; i < 128; ++i) EXPECT_LE(s.Pixel(i, i) & 0xFF, s.Pixel(i - 1, i - 1) & 0xFF) << i;
}

TEST(BoxCreate, TopRowAndLeftColumnStayTransparent) {
  for (int16_t c : {2, 12, 25, 30}) {
    for (const Tones& t : kTones) {
      Surface s;
      BoxCreate(s, c, kBlockColours[static_cast<size_t>(t.block)]);
      ASSERT_EQ(s.Width(), c);
      ASSERT_EQ(s.Height(), c);
      for (int k = 0; k < c; ++k) {
        EXPECT_EQ(s.Pixel(k, 0), 0u) << "c " << c << " block " << t.block << " x " << k;
        EXPECT_EQ(s.Pixel(0, k), 0u) << "c " << c << " block " << t.block << " y " << k;
      }
      EXPECT_NE(s.Pixel(1, 1), 0u);
    }
  }
}

TEST(BoxCreate, ASecondCallReplacesTheSprite) {
  Surface sprite;
  BoxCreate(sprite, 30, kBlockColours[7]);
  BoxCreate(sprite, 25, kBlockColours[2]);
  ASSERT_EQ(sprite.Width(), 25);

  Surface fresh;
  BoxCreate(fresh, 25, kBlockColours[2]);
  EXPECT_EQ(sprite.Pixels(), fresh.Pixels());

  Surface dest(40, 40);
  dest.BltColorFill(Rect{0, 0, 40, 40}, 0x123456);
  dest.BltFast(0, 0, sprite, Rect{0, 0, 30, 30});
  EXPECT_EQ(dest.Pixel(0, 0), 0x123456u) << "black is the colour key";
  EXPECT_EQ(dest.Pixel(29, 1), 0x123456u) << "nothing of the old 30 px sprite is left";
  EXPECT_EQ(dest.Pixel(24, 1), 0x0040BFu);
}

TEST(BoxCreate, SizesWithoutPixelsGiveAnEmptySprite) {
  for (int16_t c : {0, -5}) {
    Surface s(10, 10);
    BoxCreate(s, c, kBlockColours[1]);
    EXPECT_TRUE(s.Empty()) << c;
  }
  Surface one;
  BoxCreate(one, 1, kBlockColours[1]);
  EXPECT_EQ(one.Pixel(0, 0), 0u);
}

TEST(CreateBlockSprites, MakesTheSevenInBlockOrder) {
  std::array<Surface, 8> sprites;
  CreateBlockSprites(sprites, 128);
  EXPECT_TRUE(sprites[0].Empty());
  for (const Tones& t : kTones) EXPECT_EQ(sprites[static_cast<size_t>(t.block)].Pixel(1, 1), t.full);
}

}  // namespace
}  // namespace pm
