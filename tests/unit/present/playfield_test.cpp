// What a frame draws of the playfield: frame, cells, cursor, time bar, score line.
#include "present/playfield.h"

#include <gtest/gtest.h>

#include <memory>

#include "present/sprites.h"
#include "support/window_font.h"

namespace pm {
namespace {

// Draws the parts of the playfield on a Surface and reads pixels back, often at the edges where an
// error of one shows. The layout hangs on the cell size c: the picture is 12c square, the board
// frame fills columns 0 to 10c - 1 from row 2c down, and the time bar has the last c columns.
// VanishingBox and TimeBarTop are checked as plain numbers, then the drawing is held to the same
// positions. The cursor and time bar tests also pin the colours left set on the Surface.
constexpr Colour kFrame = 0x3A5F21;
constexpr Colour kBar = 0xC08080;

TEST(DrawBoardFrame, WhiteOutlineFrameColourInside) {
  for (int16_t c : {30, 25}) {
    Surface s(12 * c, 12 * c);
    DrawBoardFrame(s, c, kFrame);
    const int right = 10 * c - 1, bottom = 12 * c - 1, top = 2 * c;
    for (auto [x, y] : {std::pair{0, top}, {right, top}, {0, bottom}, {right, bottom}, {c, top}})
      EXPECT_EQ(s.Pixel(x, y), kWhite) << "c " << c << " (" << x << ", " << y << ")";
    for (auto [x, y] : {std::pair{1, top + 1}, {right - 1, bottom - 1}, {5 * c, 7 * c}})
      EXPECT_EQ(s.Pixel(x, y), kFrame) << "c " << c << " (" << x << ", " << y << ")";
    for (auto [x, y] : {std::pair{0, top - 1}, {right + 1, top}, {11 * c, 5 * c}})
      EXPECT_EQ(s.Pixel(x, y), 0u) << "c " << c << " (" << x << ", " << y << ")";
  }
}

// The board area as drawing the board frame leaves it, and the sprites of the given size.
struct CellsFixture {
  explicit CellsFixture(int16_t cell) : c(cell), s(12 * cell, 12 * cell) {
    CreateBlockSprites(sprites, c);
    // The frame goes on before any cells because sprites are transparent where a pixel is 0, and
    // the tests expect the frame colour to show through there.
    DrawBoardFrame(s, c, kFrame);
  }
  int16_t c;
  Surface s;
  Board board;
  std::array<Surface, 8> sprites;
};

TEST(DrawCells, SpritesLandOnTheirCellsColumnMajor) {
  for (int16_t c : {30, 25}) {
    CellsFixture f(c);
    f.board.Map(0, 0) = 3;
    f.board.Map(2, 5) = 6;  // column 2, row 5: x = 3c, y = 8c
    DrawCells(f.s, f.board, f.sprites, c);
    for (auto [x, y, code] : {std::tuple{0, 0, 3}, {2, 5, 6}}) {
      const Surface& sprite = f.sprites[static_cast<size_t>(code)];
      for (int py = 0; py < c; ++py) {
        for (int px = 0; px < c; ++px) {
          const Colour want = sprite.Pixel(px, py) != 0 ? sprite.Pixel(px, py) : kFrame;
          // A cell starts one cell in from the left and three down from the top: cell (2, 5) at c
          // = 30 begins at (90, 240).
          ASSERT_EQ(f.s.Pixel(c * (x + 1) + px, c * (y + 3) + py), want)
              << "c " << c << " cell (" << x << ", " << y << ") pixel (" << px << ", " << py << ")";
        }
      }
    }
  }
}

TEST(DrawCells, CodesThatAreNeitherBlockNorVanishingDrawNothing) {
  CellsFixture f(30);
  const Surface before = f.s;
  // Codes 1 to 7 are blocks and the vanishing codes start at 10, so 8 and 9 sit in the gap
  // between. The index (x + y) % 5 puts each of the five codes on the board.
  int16_t bad[] = {0, 8, 9, -1, -32768};
  for (int x = 0; x < kBoardSize; ++x)
    for (int y = 0; y < kBoardSize; ++y) f.board.Map(x, y) = bad[(x + y) % 5];
  DrawCells(f.s, f.board, f.sprites, 30);
  EXPECT_EQ(f.s.Pixels(), before.Pixels());
}

// The half side is the last digit times c / 20, and each edge is rounded on its own: code 19 gives
// 9 * 30 / 20 = 13.5 around 45, so 31.5 to 58.5 becomes 32 to 58. Rounding the half side to 14
// first would give 31 to 59.
TEST(VanishingBox, HalfSideFollowsTheLastDigit) {
  EXPECT_EQ(VanishingBox(30, 0, 0, 19), (Rect{32, 92, 58, 118}));
  EXPECT_EQ(VanishingBox(30, 0, 0, 20), (Rect{45, 105, 45, 105}));
  EXPECT_EQ(VanishingBox(30, 7, 7, 15), (Rect{248, 308, 262, 322}));  // half side 7.5 around 255
  EXPECT_EQ(VanishingBox(25, 1, 2, 11), (Rect{61, 136, 64, 139}));  // 62.5 -/+ 1.25
}

TEST(DrawCells, VanishingBoxOutlinedWhiteFilledFrameColourOverTheCell) {
  CellsFixture f(30);
  f.board.Map(0, 0) = 19;
  DrawCells(f.s, f.board, f.sprites, 30);
  EXPECT_EQ(f.s.Pixel(32, 92), kWhite);
  // Right and bottom of the box are exclusive, so (57, 117) is its last pixel and (58, 118) is
  // already outside.
  EXPECT_EQ(f.s.Pixel(57, 117), kWhite);
  EXPECT_EQ(f.s.Pixel(33, 93), kFrame);
  EXPECT_EQ(f.s.Pixel(31, 92), kFrame);
  EXPECT_EQ(f.s.Pixel(58, 118), kFrame);

  CellsFixture g(30);
  const Surface before = g.s;
  g.board.Map(0, 0) = 20;
  DrawCells(g.s, g.board, g.sprites, 30);
  EXPECT_EQ(g.s.Pixels(), before.Pixels()) << "a box of size 0 draws nothing";
}

// The centre is c * (column + 1.5) and c * (row + 3.5), halves to even: at c = 25 column 0 gives
// 37.5 and so 38, column 1 gives 62.5 and so 62.
TEST(DrawCursor, LinesThroughTheCellCentreAcrossTheFrame) {
  struct Case {
    int16_t c, column, row;
    int x, y;
  } cases[] = {{25, 0, 0, 38, 88}, {25, 1, 7, 62, 262}, {30, 0, 0, 45, 105}, {30, 7, 3, 255, 195}};
  for (const Case& k : cases) {
    Surface s(12 * k.c, 12 * k.c);
    DrawCursor(s, k.c, k.column, k.row, false, kFrame);
    EXPECT_EQ(s.Pixel(k.x, 2 * k.c), kWhite) << k.c << " col " << k.column;
    EXPECT_EQ(s.Pixel(k.x, 12 * k.c - 1), kWhite) << k.c << " col " << k.column;
    EXPECT_EQ(s.Pixel(k.x, 2 * k.c - 1), 0u) << k.c << " col " << k.column;
    EXPECT_EQ(s.Pixel(k.x - 1, 7 * k.c), 0u) << k.c << " col " << k.column;
    EXPECT_EQ(s.Pixel(0, k.y), kWhite) << k.c << " row " << k.row;
    EXPECT_EQ(s.Pixel(10 * k.c - 1, k.y), kWhite) << k.c << " row " << k.row;
    EXPECT_EQ(s.Pixel(10 * k.c, k.y), 0u) << k.c << " row " << k.row;
    EXPECT_EQ(s.ForeColor(), kFrame);
  }
}

TEST(DrawCursor, RotateModeFlanksBothLinesTwoPixelsOffInTheFrameColour) {
  for (bool shown : {false, true}) {
    Surface s(360, 360);
    DrawCursor(s, 30, 0, 0, shown, kFrame);  // centre (45, 105)
    const Colour flank = shown ? kFrame : 0u;
    for (int x : {43, 47}) EXPECT_EQ(s.Pixel(x, 200), flank) << "x " << x << " shown " << shown;
    for (int y : {103, 107}) EXPECT_EQ(s.Pixel(200, y), flank) << "y " << y << " shown " << shown;
    for (int x : {44, 46}) EXPECT_EQ(s.Pixel(x, 200), 0u) << "x " << x;
    EXPECT_EQ(s.Pixel(45, 200), kWhite);
    EXPECT_EQ(s.Pixel(45, 105), kWhite) << "the white lines stay on top where they cross";
  }
}

// The bar's bottom is fixed at 12c - 2 and its height is (12c - 4) * time / 3600: at c = 30 half
// the time gives 356 / 2 = 178, so the top is 358 - 178 = 180.
TEST(TimeBarTop, FullAtTheStartAndShrinkingFromTheTop) {
  EXPECT_EQ(TimeBarTop(30, 3600), 2);
  EXPECT_EQ(TimeBarTop(30, 1800), 180);
  EXPECT_EQ(TimeBarTop(30, 1), 358);
  EXPECT_EQ(TimeBarTop(25, 3600), 2);
  EXPECT_EQ(TimeBarTop(25, 1800), 150);
  EXPECT_EQ(TimeBarTop(30, 450), 314);  // 358 - 44.5, the half to even
}

TEST(DrawTimeBar, FrameThenBarInsideIt) {
  struct Case {
    int32_t timeLeft;
    // With 1 left TimeBarTop gives 358, the same as the bottom edge, so the bar has no height.
    int top;  // -1: no bar
  } cases[] = {{3600, 2}, {1800, 180}, {1, -1}};
  for (const Case& k : cases) {
    Surface s(360, 360);
    DrawTimeBar(s, 30, k.timeLeft, kFrame);
    EXPECT_EQ(s.Pixel(330, 0), kWhite);
    EXPECT_EQ(s.Pixel(359, 359), kWhite);
    EXPECT_EQ(s.Pixel(329, 0), 0u);
    EXPECT_EQ(s.Pixel(331, 1), kFrame);
    EXPECT_EQ(s.Pixel(358, 358), kFrame);
    if (k.top < 0) {
      EXPECT_EQ(s.Pixel(332, 357), kFrame) << "zero height draws nothing";
    } else {
      EXPECT_EQ(s.Pixel(332, k.top), kWhite) << k.timeLeft;
      EXPECT_EQ(s.Pixel(357, 357), kWhite) << k.timeLeft;
      EXPECT_EQ(s.Pixel(333, k.top + 1), kBar) << k.timeLeft;
      EXPECT_EQ(s.Pixel(356, 356), kBar) << k.timeLeft;
      EXPECT_EQ(s.Pixel(332, k.top - 1), kFrame) << k.timeLeft;
    }
    // DrawScoreLine takes the fore colour as it finds it, so the colour left here matters to text
    // drawn next.
    EXPECT_EQ(s.ForeColor(), kWhite);
    EXPECT_EQ(s.FillColor(), kFrame) << "later boxes are filled with the frame colour again";
  }
}

// Longer scores lose their leading digits, so 123456789 shows as 23456789 and the line keeps its
// width.
TEST(ScoreLineText, EightScoreDigitsAndFourTimeDigits) {
  EXPECT_EQ(ScoreLineText(0, 3600), "Score:00000000  Time:3600");
  EXPECT_EQ(ScoreLineText(250, 999), "Score:00000250  Time:0999");
  EXPECT_EQ(ScoreLineText(123456789, 1), "Score:23456789  Time:0001");
  EXPECT_EQ(ScoreLineText(2147483647, 3600), "Score:47483647  Time:3600");
}

TEST(DrawScoreLine, TextAtTheTopLeftInTheForeColourAlreadySet) {
  const Font& font = testing::WindowFont();
  Surface s(360, 40);
  // Font and colour have to be on the Surface beforehand, as DrawScoreLine is handed neither.
  s.SetFont(&font);
  s.SetForeColor(kWhite);
  DrawScoreLine(s, 250, 999);

  Surface expected(360, 40);
  font.Draw(expected, 0, 0, "Score:00000250  Time:0999", kWhite);
  EXPECT_EQ(s.Pixels(), expected.Pixels());
}

}  // namespace
}  // namespace pm
