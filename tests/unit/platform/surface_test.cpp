/*
 * Exercises drawing on a Surface: boxes, lines, copies and fills are compared with hand-drawn
 * character pictures or with a slow pixel-by-pixel model. A second group checks the touched
 * region, which must hold each pixel that differs between a copy taken beforehand and the surface
 * after drawing. Those tests depend on an order of calls: prepare the surface, forget what
 * preparation touched, take the copy, then draw. The last tests cover packing fractions into a
 * colour and reading them back.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour.h"
#include "platform/font.h"

namespace pm {
namespace {

// These differ from one another and from 0, the colour key, so that Picture can tell background,
// outline, fill and a copied key pixel apart.
constexpr Colour kFore = 0x0000FF;
constexpr Colour kFill = 0x00FF00;
constexpr Colour kBack = 0x123456;

// The surface as rows of characters: '.' background, '#' fore, 'o' fill, '?' anything else.
std::vector<std::string> Picture(const Surface& s) {
  // Each string is one row, top first, so a failed comparison prints as a readable image. A key
  // pixel of value 0 copied onto the surface shows as '?', as would a stray colour.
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

// The background is laid down before the two drawing colours are set, and it takes its colour as
// an argument, so a test starts with a uniform surface whatever the pens are.
Surface Canvas(int w, int h) {
  Surface s(w, h);
  s.BltColorFill(Rect{0, 0, w, h}, kBack);
  s.SetForeColor(kFore);
  s.SetFillColor(kFill);
  return s;
}

TEST(SurfaceDrawBox, OutlinesTheOuterPixelsAndFillsTheInside) {
  // Right and bottom are exclusive: the box from (1, 0) to (6, 4) covers columns 1 to 5 and rows 0
  // to 3, leaving column 0, column 6 and row 4 as background.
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
  // Clipping must not move the outline to the surface's edge. This box keeps its outline at column
  // 2 and row 1, its left and top sides are off the surface, and so (0, 0) and (1, 0) show fill.
  s.DrawBox(-2, -2, 3, 2);
  s.DrawBox(3, 1, 9, 9);
  EXPECT_EQ(Picture(s), (std::vector<std::string>{"oo#.", "####", "...#"}));
}

struct LineCase {
  const char* name;
  int x1, y1, x2, y2;
  std::vector<std::string> expected;
};
// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be printed less readably than by its name.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }


class SurfaceDrawLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SurfaceDrawLine, DrawsUpToButNotIncludingTheEndPoint) {
  const LineCase& c = GetParam();
  Surface s = Canvas(6, 6);
  s.DrawLine(c.x1, c.y1, c.x2, c.y2);
  EXPECT_EQ(Picture(s), c.expected);
}

// Shallow takes one pixel per column, with the row at x * 2 / 5 rounded to nearest: 0, 0, 1, 1, 2
// for columns 0 to 4. Backwards runs from column 5 down to 2 and leaves out its end at column 1.
// The case names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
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
  // The one fill-coloured corner makes the sprite asymmetric, so a mirrored or wrongly offset copy
  // gives a different picture. The centre is 0, which a keyed copy skips and a plain copy writes.
  Surface s(3, 3);
  s.BltColorFill(Rect{0, 0, 3, 3}, kFore);
  s.PutPixel(1, 1, 0);
  s.PutPixel(2, 0, kFill);
  return s;
}

// Pixel-by-pixel copy: the source rectangle clipped to the source, each pixel landing at
// (x, y) plus its offset in the rectangle when that is on the destination.
Surface NaiveCopy(Surface dst, int x, int y, const Surface& src, const Rect& r, int maxW, int maxH, bool keyed) {
  // maxW and maxH count from the rectangle's own corner, not from the first pixel inside the
  // source, so columns cut off on the left still use up width.
  for (int sy = r.Top; sy < r.Bottom && sy - r.Top < maxH; ++sy)
    for (int sx = r.Left; sx < r.Right && sx - r.Left < maxW; ++sx) {
      // Skipping instead of shifting keeps the offsets: with the rectangle starting at (-1, -1)
      // and the target at (1, 1), source pixel (0, 0) lands at (2, 2).
      if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height()) continue;
      const Colour c = src.Pixel(sx, sy);
      // The destination is not checked here; the model relies on PutPixel ignoring positions off
      // the surface, which the PixelOutside case below covers for one position.
      if (!keyed || c != 0) dst.PutPixel(x + sx - r.Left, y + sy - r.Top, c);
    }
  return dst;
}

struct CopyCase {
  int x, y;
  Rect src;
};
// The source rectangle is not printed, so two cases at the same position are told apart by the
// index in the test name.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << "at (" << c.x << ", " << c.y << ")"; }


class SurfaceCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SurfaceCopy, BltFastSkipsTheColourKeyAndClips) {
  const CopyCase& c = GetParam();
  const Surface src = Sprite();
  Surface s = Canvas(5, 4);
  s.BltFast(c.x, c.y, src, c.src);
  // The limit of 1 << 20 is far larger than these rectangles, so it never cuts anything: BltFast
  // takes a position and no destination size.
  EXPECT_EQ(Picture(s), Picture(NaiveCopy(Canvas(5, 4), c.x, c.y, src, c.src, 1 << 20, 1 << 20, true)));
}

TEST_P(SurfaceCopy, BltCopiesEveryPixelAndClips) {
  const CopyCase& c = GetParam();
  const Surface src = Sprite();
  Surface s = Canvas(5, 4);
  // Made exactly as large as the source rectangle, so that just the surface and source edges clip
  // here; a smaller destination has its own test below.
  const Rect dest{c.x, c.y, c.x + c.src.Right - c.src.Left, c.y + c.src.Bottom - c.src.Top};
  s.Blt(dest, src, c.src);
  EXPECT_EQ(Picture(s), Picture(NaiveCopy(Canvas(5, 4), c.x, c.y, src, c.src, 1 << 20, 1 << 20, false)));
}

// In the last case the position (4, -1) has its column on the surface, yet nothing is drawn:
// source column 0 lands at 4 + 0 + 2 = 6, past the five columns.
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
  // The destination is 2 wide and 1 high, so the 3 x 3 source is cut and not shrunk: source pixels
  // (0, 0) and (1, 0) land at (1, 1) and (2, 1).
  s.Blt(Rect{1, 1, 3, 2}, src, Rect{0, 0, 3, 3});
  EXPECT_EQ(Picture(s), Picture(NaiveCopy(Canvas(5, 4), 1, 1, src, Rect{0, 0, 3, 3}, 2, 1, false)));
}

TEST(SurfaceFill, ClipsToTheSurface) {
  // Besides rectangles over an edge or wholly outside, the list has an inverted one, {3, 1, 1, 2},
  // and one of width zero, {0, 0, 0, 4}. The model's loops run no steps for these two, so the fill
  // must leave the canvas as it was.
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

// The touched region: every pixel a drawing changes lies in it, whatever the drawing.

// A font whose glyphs reach one pixel above and left of the text cell and past their advance,
// as bold glyphs do: the region must follow the pixels, not the cell.
class OverhangFont final : public Font {
 public:
  int TextWidth(std::string_view text) const override { return 3 * static_cast<int>(text.size()); }
  void Draw(Surface& dst, int x, int y, std::string_view text, Colour c) const override {
    // For "ab" at (2, 3) the pens are 2 and 5. The pixels fall at (1, 2) and (4, 2) and in columns
    // 5 and 8 over rows 3 to 5, which gives the bounds {1, 2, 9, 6} expected below, although the
    // text width is just 6.
    for (size_t i = 0; i < text.size(); ++i) {
      const int pen = x + 3 * static_cast<int>(i);
      dst.PutPixel(pen - 1, y - 1, c);
      for (int dy = 0; dy < 3; ++dy) dst.PutPixel(pen + 3, y + dy, c);
    }
  }
};

// A background no drawing colour matches, different in every pixel.
Surface Patterned(int w, int h) {
  // A drawing that wrote the colour already there would go unnoticed by MissedPixel. The drawing
  // colours and the key have a zero third byte, while here it is at least 0x40. Pixels stay
  // distinct while 97 * x is below 0x1000: at width 40 the largest is 97 * 39 = 3783, under 4096.
  Surface s(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s.PutPixel(x, y, static_cast<Colour>(0x400000 + 97 * x + 0x1000 * y));
  s.SetForeColor(kFore);
  s.SetFillColor(kFill);
  return s;
}

// The first pixel that differs between the two and lies outside the region, as text; empty
// when there is none. Also checks that the region's rectangles lie in the surface and never
// overlap.
std::string MissedPixel(const Surface& before, const Surface& after) {
  // The rectangles are read by index through begin(), so the region has to keep them contiguous.
  const Rect* rects = after.Touched().begin();
  const int n = after.Touched().Size();
  for (int i = 0; i < n; ++i) {
    const Rect& r = rects[i];
    if (r.Left < 0 || r.Top < 0 || r.Right > after.Width() || r.Bottom > after.Height() || r.Left >= r.Right ||
        r.Top >= r.Bottom)
      return "rectangle " + std::to_string(i) + " is empty or outside the surface";
    for (int j = 0; j < i; ++j) {
      const Rect& o = rects[j];
      // Rectangles are half-open, hence the strict comparisons: {0, 0, 2, 1} and {2, 0, 4, 1}
      // share an edge but no pixel, and pass.
      if (r.Left < o.Right && o.Left < r.Right && r.Top < o.Bottom && o.Top < r.Bottom)
        return "rectangles " + std::to_string(j) + " and " + std::to_string(i) + " overlap";
    }
  }
  for (int y = 0; y < after.Height(); ++y)
    for (int x = 0; x < after.Width(); ++x) {
      if (before.Pixel(x, y) == after.Pixel(x, y)) continue;
      bool inside = false;
      for (int i = 0; i < n && !inside; ++i)
        inside = x >= rects[i].Left && x < rects[i].Right && y >= rects[i].Top && y < rects[i].Bottom;
      if (!inside) return "(" + std::to_string(x) + ", " + std::to_string(y) + ") changed outside the region";
    }
  return {};
}

// The bounding box of the region; all zero when it is empty.
Rect Bounds(const TouchedRegion& region) {
  if (region.Empty()) return Rect{};
  // Starting from the first rectangle and not from a zero one matters, as a zero start would pull
  // the origin into the box of each region.
  Rect b = *region.begin();
  for (const Rect& r : region) {
    b.Left = std::min(b.Left, r.Left);
    b.Top = std::min(b.Top, r.Top);
    b.Right = std::max(b.Right, r.Right);
    b.Bottom = std::max(b.Bottom, r.Bottom);
  }
  return b;
}

struct TouchCase {
  const char* name;
  std::function<void(Surface&)> draw;
  Rect bounds;  // what the region's bounding box must be: the drawing's clipped bounds
};
void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

class SurfaceTouched : public ::testing::TestWithParam<TouchCase> {};

TEST_P(SurfaceTouched, HoldsEveryChangedPixelAndLittleMore) {
  static const OverhangFont font;
  const TouchCase& c = GetParam();
  Surface s = Patterned(12, 10);
  s.SetFont(&font);
  // A new surface counts as touched all over. Without this call every change would lie in the
  // region and the test could not fail on a missed pixel.
  s.ForgetTouched();
  const Surface before = s;
  c.draw(s);
  EXPECT_EQ(MissedPixel(before, s), "");
  // MissedPixel alone would accept a region covering the whole surface; the exact bounding box
  // rules that out. Gaps between rectangles inside the box are not examined.
  EXPECT_EQ(Bounds(s.Touched()), c.bounds);
}

const Surface& Sprite3() {
  static const Surface sprite = [] {
    Surface s(3, 3);
    s.BltColorFill(Rect{0, 0, 3, 3}, kFore);
    s.PutPixel(1, 1, 0);  // the colour key: a hole
    return s;
  }();
  return sprite;
}

// BoxReversed expects the same bounds as BoxInside, since a box takes its corners in either order,
// while FillInverted expects nothing. LineDown ends at (5, 8), a pixel that is not drawn, yet its
// bounds {2, 1, 6, 9} take that pixel in.
INSTANTIATE_TEST_SUITE_P(
    Operations, SurfaceTouched,
    ::testing::Values(
        TouchCase{"FillInside", [](Surface& s) { s.BltColorFill(Rect{2, 3, 6, 5}, kFill); }, {2, 3, 6, 5}},
        TouchCase{"FillPastEveryEdge", [](Surface& s) { s.BltColorFill(Rect{-5, -5, 40, 40}, kFill); }, {0, 0, 12, 10}},
        TouchCase{"FillPastLeftAndTop", [](Surface& s) { s.BltColorFill(Rect{-3, -2, 2, 1}, kFill); }, {0, 0, 2, 1}},
        TouchCase{"FillPastRightAndBottom", [](Surface& s) { s.BltColorFill(Rect{10, 8, 20, 20}, kFill); },
                  {10, 8, 12, 10}},
        TouchCase{"FillOutside", [](Surface& s) { s.BltColorFill(Rect{12, 0, 20, 5}, kFill); }, {}},
        TouchCase{"FillInverted", [](Surface& s) { s.BltColorFill(Rect{6, 6, 2, 2}, kFill); }, {}},
        TouchCase{"BltFastPastLeftAndTop", [](Surface& s) { s.BltFast(-1, -2, Sprite3(), Rect{0, 0, 3, 3}); },
                  {0, 0, 2, 1}},
        TouchCase{"BltFastPastRightAndBottom", [](Surface& s) { s.BltFast(11, 9, Sprite3(), Rect{0, 0, 3, 3}); },
                  {11, 9, 12, 10}},
        TouchCase{"BltFastSourceRectPastTheSource",
                  [](Surface& s) { s.BltFast(4, 4, Sprite3(), Rect{-1, -1, 5, 5}); }, {5, 5, 8, 8}},
        TouchCase{"BltFastOutside", [](Surface& s) { s.BltFast(-3, 0, Sprite3(), Rect{0, 0, 3, 3}); }, {}},
        TouchCase{"BltPastRight", [](Surface& s) { s.Blt(Rect{10, 2, 13, 5}, Sprite3(), Rect{0, 0, 3, 3}); },
                  {10, 2, 12, 5}},
        TouchCase{"BltStopsAtTheDestination",
                  [](Surface& s) { s.Blt(Rect{1, 1, 3, 2}, Sprite3(), Rect{0, 0, 3, 3}); }, {1, 1, 3, 2}},
        TouchCase{"BoxPastEveryEdge", [](Surface& s) { s.DrawBox(-2, -2, 15, 13); }, {0, 0, 12, 10}},
        TouchCase{"BoxInside", [](Surface& s) { s.DrawBox(3, 2, 8, 6); }, {3, 2, 8, 6}},
        TouchCase{"BoxReversed", [](Surface& s) { s.DrawBox(8, 6, 3, 2); }, {3, 2, 8, 6}},
        TouchCase{"BoxOfWidthZero", [](Surface& s) { s.DrawBox(3, 2, 3, 8); }, {}},
        TouchCase{"LineDown", [](Surface& s) { s.DrawLine(2, 1, 5, 8); }, {2, 1, 6, 9}},
        TouchCase{"LineBackwardsAcross", [](Surface& s) { s.DrawLine(20, 12, -5, -3); }, {0, 0, 12, 10}},
        TouchCase{"LineOfLengthZero", [](Surface& s) { s.DrawLine(4, 4, 4, 4); }, {}},
        TouchCase{"LineOutside", [](Surface& s) { s.DrawLine(-5, 3, -1, 9); }, {}},
        TouchCase{"TextReachingPastItsCell", [](Surface& s) { s.DrawText(2, 3, "ab"); }, {1, 2, 9, 6}},
        TouchCase{"TextClippedAtTheRight", [](Surface& s) { s.DrawText(8, 0, "abc"); }, {11, 0, 12, 3}},
        TouchCase{"NoText", [](Surface& s) { s.DrawText(2, 3, ""); }, {}},
        TouchCase{"TextWithoutAFont",
                  [](Surface& s) {
                    // Takes away the font the test body has set, so DrawText has nothing to draw
                    // with and must touch nothing.
                    s.SetFont(nullptr);
                    s.DrawText(2, 3, "ab");
                  },
                  {}},
        TouchCase{"PixelsOfARowAndAColumn",
                  [](Surface& s) {
                    // The row covers columns 2 to 8 and the column goes on below its last pixel,
                    // from (8, 5) to (8, 7), giving {2, 4, 9, 8}.
                    for (int x = 2; x < 9; ++x) s.PutPixel(x, 4, kFill);
                    for (int y = 5; y < 8; ++y) s.PutPixel(8, y, kFill);
                  },
                  {2, 4, 9, 8}},
        TouchCase{"PixelOutside", [](Surface& s) { s.PutPixel(12, 3, kFill); }, {}},
        TouchCase{"ManyApart",  // more rectangles than the region keeps: joined, none lost
                  [](Surface& s) {
                    // As 5 and 12 share no factor, the twelve steps visit each column once: 0, 5,
                    // 10, 3 and so on. Rows run from 0 to 9, so the joined bounds are the whole
                    // surface.
                    for (int i = 0; i < 12; ++i) s.PutPixel((5 * i) % 12, i % 10, kFill);
                  },
                  {0, 0, 12, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurfaceTouched, AnyRunOfDrawingsLosesNoChange) {
  static const OverhangFont font;
  // The fixed seed makes a failing run come back when the same build is run again.
  std::mt19937 random(20261225);
  const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int run = 0; run < 300; ++run) {
    Surface s = Patterned(40, 30);
    s.SetFont(&font);
    s.ForgetTouched();
    const Surface before = s;
    std::string drawn;
    for (int k = any(1, 25); k > 0; --k) {
      // Positions reach past all four edges of the 40 x 30 surface, and sizes include 0, so
      // clipped, outside and empty drawings are mixed with ordinary ones.
      const int x = any(-10, 45), y = any(-10, 35), w = any(0, 12), h = any(0, 12);
      switch (any(0, 6)) {
        case 0: s.BltColorFill(Rect{x, y, x + w, y + h}, kFill); drawn += " fill"; break;
        case 1: s.BltFast(x, y, Sprite3(), Rect{0, 0, 3, 3}); drawn += " bltfast"; break;
        case 2: s.Blt(Rect{x, y, x + w, y + h}, Sprite3(), Rect{any(-1, 2), any(-1, 2), 3, 3}); drawn += " blt"; break;
        case 3: s.DrawBox(x, y, x + w, y + h); drawn += " box"; break;
        case 4: s.DrawLine(x, y, any(-10, 45), any(-10, 35)); drawn += " line"; break;
        case 5: s.DrawText(x, y, std::string(static_cast<size_t>(any(0, 4)), 'a')); drawn += " text"; break;
        default: s.PutPixel(x, y, kFore); drawn += " pixel"; break;
      }
    }
    // The region is checked after the whole run, so joins made by later drawings must still cover
    // the earlier ones. The list of operations in the message shows what led to a failure.
    ASSERT_EQ(MissedPixel(before, s), "") << "run " << run << ":" << drawn;
  }
}

TEST(SurfaceTouched, ANewCopiedOrAssignedSurfaceIsTouchedAllOverAndForgettingEmptiesIt) {
  const Rect all{0, 0, 6, 4};
  Surface made(6, 4);
  EXPECT_EQ(Bounds(made.Touched()), all);
  made.ForgetTouched();
  EXPECT_TRUE(made.Touched().Empty());
  // The source's region is empty at this point, so the full bounds show that a copy does not
  // inherit the region: its pixels are all new to whoever tracks this surface.
  const Surface copied(made);
  EXPECT_EQ(Bounds(copied.Touched()), all);
  Surface assigned(2, 2);
  assigned.ForgetTouched();
  assigned = made;
  EXPECT_EQ(Bounds(assigned.Touched()), all);
  assigned.ForgetTouched();
  // The size is unchanged, so an assignment that compared just dimensions would wrongly leave the
  // region empty.
  assigned = Surface(6, 4);
  EXPECT_EQ(Bounds(assigned.Touched()), all) << "a new surface where the old one was";
  Surface moved(std::move(assigned));
  EXPECT_EQ(Bounds(moved.Touched()), all);
  EXPECT_TRUE(Surface().Touched().Empty()) << "nothing to touch";
}

TEST(Colour, CreateColorRGBAClampsAndRoundsToNearest) {
  EXPECT_EQ(CreateColorRGBA(0, 0, 0, 0), 0x000000u);
  EXPECT_EQ(CreateColorRGBA(1, 1, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(CreateColorRGBA(1, 0, 0, 0), 0x0000FFu);  // red in the low byte
  EXPECT_EQ(CreateColorRGBA(0, 0, 1, 0), 0xFF0000u);
  // Out-of-range channels are clamped, -0.5 to 0 and 2.0 to 255. The last argument is 1 here and 0
  // elsewhere, and leaves no trace in the result.
  EXPECT_EQ(CreateColorRGBA(-0.5f, 2.0f, 0.2f, 1), 0x33FF00u);  // 0.2 * 255 = 51
  // 127.5, the one fraction whose product is exactly half-way, goes to the even 128.
  EXPECT_EQ(CreateColorRGBA(0.5f, 0.5f, 0.5f, 0), 0x808080u);
  // 0.3f lies just above 0.3 and 0.7f just below 0.7: 76.500003 -> 77, 178.499997 -> 178
  EXPECT_EQ(CreateColorRGBA(0.3f, 0.7f, 0.999f, 0), 0xFFB24Du);
  // NaN fails ordinary comparisons and can slip through a clamp, and converting it to an integer
  // is undefined in C++, so it needs a defined result: 0.
  EXPECT_EQ(CreateColorRGBA(std::nanf(""), 1, std::nanf(""), 0), 0x00FF00u);
}

TEST(Colour, ChannelsAsFractions) {
  // Red is the low byte, so 0x336699 splits into 0x99 = 153, 0x66 = 102 and 0x33 = 51, or 0.6, 0.4
  // and 0.2 as fractions of 255.
  EXPECT_FLOAT_EQ(ColorGetRed(0x336699), 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(ColorGetGreen(0x336699), 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(ColorGetBlue(0x336699), 0x33 / 255.0f);
}

}  // namespace
}  // namespace pm
