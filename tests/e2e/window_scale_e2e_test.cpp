// The picture at other scales in the real window: a larger window, full screen and back, and
// whatever size the window is given from outside. Each pixel of the title screen at scale 1
// must come back as a square of whole pixels, centred, with black all around.
#include <string>

#include "game_window.h"  // gtest before Xlib, whose macros clash with it

namespace pm::e2e {
namespace {

struct Geometry {
  int x = 0, y = 0, w = 0, h = 0;
};

Geometry WindowGeometry(Display* d, Window w) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) == 0) return {};
  return Geometry{a.x, a.y, a.width, a.height};
}

// How many pixels of `shown`, from (x, y) on, differ from the scale-1 picture `one` shown at
// `scale` there, within the part of it that lies inside `shown`; and how many pixels
// outside it are not black.
struct Differences {
  long picture = 0;
  long margin = 0;
};
Differences Compare(const Screenshot& shown, const Screenshot& one, int x, int y, int scale) {
  Differences d;
  for (int sy = 0; sy < shown.height; ++sy) {
    for (int sx = 0; sx < shown.width; ++sx) {
      const int px = (sx - x) / scale, py = (sy - y) / scale;
      const bool inside = sx >= x && sy >= y && px < one.width && py < one.height;
      if (inside && shown.At(sx, sy) != one.At(px, py)) ++d.picture;
      if (!inside && shown.At(sx, sy) != 0) ++d.margin;
    }
  }
  return d;
}

struct WindowScale : GameWindow {
  void SetUp() override {
    Start();
    Sleep(1200ms);  // the title panel has grown and stands still
    one = Capture(x.display(), window);
    ASSERT_EQ(one.width, 431);
    ASSERT_EQ(one.height, 363);
    ASSERT_NE(one.At(36 + 12, 2 + 340), 0u) << "the title panel is shown";
  }
  // The window given a size from outside, as a window manager would.
  void Resize(int w, int h) {
    ASSERT_EQ(x.Run("xdotool windowsize " + std::to_string(window) + " " + std::to_string(w) + " " + std::to_string(h)),
              0);
    Sleep(300ms);
  }
  Screenshot one;
};

TEST_F(WindowScale, ScaleTwoShowsEachPixelAsATwoByTwoBlock) {
  RequestClose(x.display(), window);
  ASSERT_TRUE(game->WaitExit(5s).has_value());
  Start(std::vector<std::string>{"--scale", "2"});
  Sleep(1200ms);
  const Geometry g = WindowGeometry(x.display(), window);
  EXPECT_EQ(g.w, 862);
  EXPECT_EQ(g.h, 726);
  const Screenshot two = Capture(x.display(), window);
  ASSERT_EQ(two.width, 862);
  const Differences d = Compare(two, one, 0, 0, 2);
  EXPECT_EQ(d.picture, 0);
  EXPECT_EQ(d.margin, 0);
}

TEST_F(WindowScale, AltEnterShowsItFullScreenAndGivesTheWindowBack) {
  const Geometry before = WindowGeometry(x.display(), window);
  Key("alt+Return");
  Sleep(300ms);
  const Geometry full = WindowGeometry(x.display(), window);
  EXPECT_EQ(full.x, 0);
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.w, 1024) << "the whole Xvfb screen";
  EXPECT_EQ(full.h, 768);
  // Scale 2 is the largest that fits 1024 x 768: 862 x 726, centred at (81, 21).
  const Screenshot screen = Capture(x.display(), DefaultRootWindow(x.display()));
  const Differences d = Compare(screen, one, 81, 21, 2);
  EXPECT_EQ(d.picture, 0);
  EXPECT_EQ(d.margin, 0) << "black all around";

  Key("alt+Return");
  Sleep(300ms);
  const Geometry after = WindowGeometry(x.display(), window);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  EXPECT_EQ(after.w, 431);
  EXPECT_EQ(after.h, 363);
  const Differences back = Compare(Capture(x.display(), window), one, 0, 0, 1);
  EXPECT_EQ(back.picture + back.margin, 0);
}

TEST_F(WindowScale, ASizeFromOutsideKeepsThePictureCentredAndTheGameGoingOn) {
  Resize(862, 726);  // scale 2 fills it: what is left of it must not show at the next size
  EXPECT_EQ(Compare(Capture(x.display(), window), one, 0, 0, 2).picture, 0);
  Resize(728, 566);
  const Screenshot shot = Capture(x.display(), window);
  ASSERT_EQ(shot.width, 728);
  const Differences d = Compare(shot, one, 148, 101, 1);
  EXPECT_EQ(d.picture, 0);
  EXPECT_EQ(d.margin, 0) << "no fragments of the larger picture";

  // Far larger than the screen: set back to the screen's size, shown at scale 2 there. Only
  // the part of the window on the screen can be looked at.
  Resize(40000, 40000);
  ASSERT_TRUE(game->Running());
  const Geometry g = WindowGeometry(x.display(), window);
  EXPECT_EQ(g.w, 1024);
  EXPECT_EQ(g.h, 768);
  const Screenshot screen = Capture(x.display(), DefaultRootWindow(x.display()));
  long wrong = 0;
  for (int sy = g.y; sy < screen.height; ++sy) {
    for (int sx = g.x; sx < screen.width; ++sx) {
      const int wx = sx - g.x - 81, wy = sy - g.y - 21;
      const uint32_t expected = wx >= 0 && wy >= 0 ? one.At(wx / 2, wy / 2) : 0u;
      if (screen.At(sx, sy) != expected) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);

  Resize(431, 363);
  const Differences back = Compare(Capture(x.display(), window), one, 0, 0, 1);
  EXPECT_EQ(back.picture + back.margin, 0);
  // The game went on all along: Exit is still there to choose.
  Key("Down");
  Key("Down");
  HoldZ();
  const std::optional<int> status = game->WaitExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace pm::e2e
