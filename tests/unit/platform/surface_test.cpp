#include "platform/surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/colour.h"

namespace pm {
namespace {

constexpr Colour kFore = 0x0000FF;
constexpr Colour kFill = 0x00FF00;
constexpr Colour kBack = 0x123456;

// The surface as rows of characters: '.' background, '#' fore, 'o' fill, '?' anything else.
std::vector<std::string> Picture(const Surface& s) {
  std::vector<std::string> rows;
  for (int y = 0; y < s.Height(); ++y) {
    std::string row;
    for (int x = 0; x < s.Width(); ++x) {
      const Colour c = s.Pixel(x, y);
      row += c == kBack ? '.' : c == kFore ? '#' : c == kFill ? 'o' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

Surface Canvas(int w, int h) {
  Surface s(w, h);
  s.BltColorFill(Rect{0, 0, w, h}, kBack);
  s.SetForeColor(kFore);
  s.SetFillColor(kFill);
  return s;
}

TEST(SurfaceDrawBox, OutlinesTheOuterPixelsAndFillsTheInside) {
  Surface s = Canvas(7, 5);
  s.DrawBox(1, 0, 6, 4);
  EXPECT_EQ(Picture(s), (std::vector<std::string>{".#####.", ".#ooo#.", ".#ooo#.", ".#####.", "......."}));
}

TEST(SurfaceDrawBox, EmptyAndThinBoxes) {
  Surface s = Canvas(5, 5);
  s.DrawBox(1, 1, 1, 4);  // width 0
  s.DrawBox(1, 1, 4, 1);  // height 0
  EXPECT_EQ(Picture(s), Picture(Canvas(5, 5)));
  // One pixel wide: all outline, no inside; nothing outside the box is touched.
  s.DrawBox(2, 0, 3, 5);
  EXPECT_EQ(Picture(s), (std::vector<std::string>{"..#..", "..#..", "..#..", "..#..", "..#.."}));
}

TEST(SurfaceDrawBox, ClippedAtTheEdges) {
  Surface s = Canvas(4, 3);
  s.DrawBox(-2, -2, 3, 2);
  s.DrawBox(3, 1, 9, 9);
  EXPECT_EQ(Picture(s), (std::vector<std::string>{"oo#.", "####", "...#"}));
}

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<std::string> expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }


class SurfaceDrawLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SurfaceDrawLine, DrawsUpToButNotIncludingTheEndPoint) {
  const LineCase& c = GetParam();
  Surface s = Canvas(6, 6);
  s.DrawLine(c.x1, c.y1, c.x2, c.y2);
  EXPECT_EQ(Picture(s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceDrawLine,
    ::testing::Values(
        LineCase{"Shallow", 0, 0, 5, 2, {"##....", "..##..", "....#.", "......", "......", "......"}},
        LineCase{"Steep", 0, 0, 2, 5, {"#.....", "#.....", ".#....", ".#....", "..#...", "......"}},
        LineCase{"Backwards", 5, 1, 1, 1, {"......", "..####", "......", "......", "......", "......"}},
        LineCase{"OnePixel", 2, 2, 3, 2, {"......", "......", "..#...", "......", "......", "......"}},
        LineCase{"ZeroLength", 2, 2, 2, 2, {"......", "......", "......", "......", "......", "......"}},
        LineCase{"Clipped", -2, -2, 8, 8, {"#.....", ".#....", "..#...", "...#..", "....#.", ".....#"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A source with a colour-keyed (0) hole in it.
Surface Sprite() {
  Surface s(3, 3);
  s.BltColorFill(Rect{0, 0, 3, 3}, kFore);
  s.PutPixel(1, 1, 0);
  s.PutPixel(2, 0, kFill);
  return s;
}

// Pixel-by-pixel copy: the source rectangle clipped to the source, each pixel landing at
// (x, y) plus its offset in the rectangle when that is on the destination.
Surface NaiveCopy(Surface dst, int x, int y, const Surface& src, const Rect& r, int maxW, int maxH, bool keyed) {
  for (int sy = r.Top; sy < r.Bottom && sy - r.Top < maxH; ++sy)
    for (int sx = r.Left; sx < r.Right && sx - r.Left < maxW; ++sx) {
      if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height()) continue;
      const Colour c = src.Pixel(sx, sy);
      if (!keyed || c != 0) dst.PutPixel(x + sx - r.Left, y + sy - r.Top, c);
    }
  return dst;
}

struct CopyCase {
  int x, y;
  Rect src;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << "at (" << c.x << ", " << c.y << ")"; }


class SurfaceCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SurfaceCopy, BltFastSkipsTheColourKeyAndClips) {
  const CopyCase& c = GetParam();
  const Surface src = Sprite();
  Surface s = Canvas(5, 4);
  s.BltFast(c.x, c.y, src, c.src);
  EXPECT_EQ(Picture(s), Picture(NaiveCopy(Canvas(5, 4), c.x, c.y, src, c.src, 1 << 20, 1 << 20, true)));
}

TEST_P(SurfaceCopy, BltCopiesEveryPixelAndClips) {
  const CopyCase& c = GetParam();
  const Surface src = Sprite();
  Surface s = Canvas(5, 4);
  const Rect dest{c.x, c.y, c.x + c.src.Right - c.src.Left, c.y + c.src.Bottom - c.src.Top};
  s.Blt(dest, src, c.src);
  EXPECT_EQ(Picture(s), Picture(NaiveCopy(Canvas(5, 4), c.x, c.y, src, c.src, 1 << 20, 1 << 20, false)));
}

INSTANTIATE_TEST_SUITE_P(Positions, SurfaceCopy,
                         ::testing::Values(CopyCase{1, 1, {0, 0, 3, 3}},     // inside
                                           CopyCase{-1, -2, {0, 0, 3, 3}},   // past the left and top
                                           CopyCase{3, 2, {0, 0, 3, 3}},     // past the right and bottom
                                           CopyCase{-3, 0, {0, 0, 3, 3}},    // wholly left
                                           CopyCase{5, 4, {0, 0, 3, 3}},     // wholly right and below
                                           CopyCase{0, 0, {1, 1, 3, 3}},     // part of the source
                                           CopyCase{1, 1, {-1, -1, 2, 2}},   // rectangle past the source
                                           CopyCase{0, 0, {2, 2, 5, 5}},     // rectangle past its far side
                                           CopyCase{4, -1, {-2, 0, 3, 9}}));

TEST(SurfaceBlt, StopsAtTheDestinationRectangle) {
  const Surface src = Sprite();
  Surface s = Canvas(5, 4);
  s.Blt(Rect{1, 1, 3, 2}, src, Rect{0, 0, 3, 3});
  EXPECT_EQ(Picture(s), Picture(NaiveCopy(Canvas(5, 4), 1, 1, src, Rect{0, 0, 3, 3}, 2, 1, false)));
}

TEST(SurfaceFill, ClipsToTheSurface) {
  const std::vector<Rect> rects = {{-2, -2, 2, 1}, {3, 2, 9, 9}, {7, 0, 9, 2},  {0, 5, 2, 9},
                                   {3, 1, 1, 2},   {-9, -9, -1, -1}, {0, 0, 0, 4}};
  for (const Rect& r : rects) {
    Surface s = Canvas(5, 4);
    s.BltColorFill(r, kFill);
    Surface expected = Canvas(5, 4);
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) expected.PutPixel(x, y, kFill);
    EXPECT_EQ(Picture(s), Picture(expected)) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  }
}

TEST(Colour, CreateColorRGBAClampsAndRoundsToNearest) {
  EXPECT_EQ(CreateColorRGBA(0, 0, 0, 0), 0x000000u);
  EXPECT_EQ(CreateColorRGBA(1, 1, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(CreateColorRGBA(1, 0, 0, 0), 0x0000FFu);  // red in the low byte
  EXPECT_EQ(CreateColorRGBA(0, 0, 1, 0), 0xFF0000u);
  EXPECT_EQ(CreateColorRGBA(-0.5f, 2.0f, 0.2f, 1), 0x33FF00u);  // 0.2 * 255 = 51
  // 127.5, the one fraction whose product is exactly half-way, goes to the even 128.
  EXPECT_EQ(CreateColorRGBA(0.5f, 0.5f, 0.5f, 0), 0x808080u);
  // 0.3f lies just above 0.3 and 0.7f just below 0.7: 76.500003 -> 77, 178.499997 -> 178
  EXPECT_EQ(CreateColorRGBA(0.3f, 0.7f, 0.999f, 0), 0xFFB24Du);
  EXPECT_EQ(CreateColorRGBA(std::nanf(""), 1, std::nanf(""), 0), 0x00FF00u);
}

TEST(Colour, ChannelsAsFractions) {
  EXPECT_FLOAT_EQ(ColorGetRed(0x336699), 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(ColorGetGreen(0x336699), 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(ColorGetBlue(0x336699), 0x33 / 255.0f);
}

}  // namespace
}  // namespace pm
