// Picture size from the window, the device rectangle, and presenting centred.
#include "present/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/surface.h"
#include "platform/window.h"

namespace pm {
namespace {

// Follows a picture from the window's size to its place on the device. ComputeScreenGeometry picks
// the side and cell size, InRect rounds edges, CentredDestination places the square in the window,
// and DrawDisplay hands the result to the window's Present. RecordingWindow stands in for a real
// window, so DrawDisplay can be checked from the rectangles it passed and from the touched area at
// that moment.
TEST(ScreenGeometry, LargestMultipleOfTwelveInTheSmallerSide) {
  // The first row cuts 334 to 324, which is 27 * 12. The last one is held to 32760, the largest
  // multiple of 12 that an int16_t can take.
  struct Case {
    double width, height;
    int16_t screen, cell;
  } cases[] = {
      {421, 334, 324, 27}, {300, 300, 300, 25}, {431, 363, 360, 30},
      {11, 400, 0, 0},     {500, 5, 0, 0},      {12, 12, 12, 1},
      {23.5, 100, 24, 2},  // the side is converted (halves to even) before the mod
      {0, 0, 0, 0},        {-40, 300, 0, 0},    {1e9, 1e9, 32760, 2730},
  };
  for (const Case& c : cases) {
    const ScreenGeometry g = ComputeScreenGeometry(c.width, c.height);
    EXPECT_EQ(g.ScreenSize, c.screen) << c.width << " x " << c.height;
    EXPECT_EQ(g.CellSize, c.cell) << c.width << " x " << c.height;
  }
}

TEST(InRect, ConvertsEachCoordinateHalvesToEven) {
  EXPECT_EQ(InRect(0.5, 1.5, 2.5, -0.5), (Rect{0, 2, 2, 0}));
  EXPECT_EQ(InRect(31.5, 91.5, 58.5, 118.5), (Rect{32, 92, 58, 118}));
  EXPECT_EQ(InRect(2.4999, 2.5001, -1.5, 7), (Rect{2, 3, -2, 7}));
}

TEST(CentredDestination, OddMarginsGoToTheEvenNeighbour) {
  struct Case {
    Rect area;
    int16_t size;
    Rect expected;
  } cases[] = {
      {{100, 0, 525, 324}, 324, {150, 0, 474, 324}},   // 100 + 50.5
      {{101, 0, 526, 324}, 324, {152, 0, 476, 324}},   // 101 + 50.5
      {{0, 10, 431, 373}, 360, {36, 12, 396, 372}},    // 35.5 and 10 + 1.5
      {{-7, -7, 5, 5}, 12, {-7, -7, 5, 5}},
  };
  // Rounding comes after the area's origin is added: 101 + 50.5 = 151.5 gives 152, where a margin
  // rounded first to 50 would give 151.
  for (const Case& c : cases) EXPECT_EQ(CentredDestination(c.area, c.size), c.expected);
}

// Keeps the touched state with each call, since DrawDisplay resets it before returning and a later
// look at the Surface would find it empty.
class RecordingWindow final : public Window {
 public:
  void SetEventSink(EventSink*) override {}
  void DoEvents() override {}
  void WaitEvents(uint32_t /*ms*/) override {}
  Rect GetWindowRect() override { return area; }
  void Present(const Surface& picture, const Rect& srcRect, const Rect& dest) override {
    presented.push_back({&picture, srcRect, dest, picture.Touched().Empty()});
  }
  struct Call {
    const Surface* picture;
    Rect src, dest;
    bool nothingTouched;  // as the window saw it
  };
  Rect area{100, 40, 525, 380};
  std::vector<Call> presented;
};

TEST(DrawDisplay, CopiesTheWholePictureFollowsTheWindowAndForgetsWhatWasDrawn) {
  RecordingWindow window;
  Surface back(324, 324);
  DrawDisplay(window, back, 324);
  EXPECT_TRUE(back.Touched().Empty()) << "presented: nothing new to send";
  // DrawDisplay asks for the rectangle again with each frame, so a moved window needs no other
  // notice.
  window.area = {101, 41, 526, 381};  // moved between two frames
  back.PutPixel(5, 6, 0xFFFFFF);
  DrawDisplay(window, back, 324);
  EXPECT_TRUE(back.Touched().Empty());

  ASSERT_EQ(window.presented.size(), 2u);
  EXPECT_EQ(window.presented[0].picture, &back);
  EXPECT_EQ(window.presented[0].src, (Rect{0, 0, 324, 324}));
  EXPECT_EQ(window.presented[0].dest, (Rect{150, 48, 474, 372}));
  EXPECT_EQ(window.presented[1].dest, (Rect{152, 49, 476, 373}));
  EXPECT_FALSE(window.presented[0].nothingTouched) << "forgotten only after the window has seen it";
  EXPECT_FALSE(window.presented[1].nothingTouched);
}

}  // namespace
}  // namespace pm
