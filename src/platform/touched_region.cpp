#include "platform/touched_region.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace pm {

namespace {

int64_t Area(const Rect& r) { return int64_t{r.Right - r.Left} * (r.Bottom - r.Top); }

Rect Union(const Rect& a, const Rect& b) {
  return Rect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
              std::max(a.Bottom, b.Bottom)};
}

bool Contains(const Rect& outer, const Rect& inner) {
  return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
         outer.Bottom >= inner.Bottom;
}

// Overlapping, or side by side along a whole edge (their union is then exactly the two): a
// row of pixels drawn one by one, or the edges and inside of a box, become one rectangle.
bool Joins(const Rect& a, const Rect& b) {
  if (a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom) return true;
  if (a.Top == b.Top && a.Bottom == b.Bottom) return a.Right == b.Left || b.Right == a.Left;
  if (a.Left == b.Left && a.Right == b.Right) return a.Bottom == b.Top || b.Bottom == a.Top;
  return false;
}

}  // namespace

void TouchedRegion::Add(Rect r) {
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  // The usual case: inside the fill that began the frame.
  for (const Rect& t : *this)
    if (Contains(t, r)) return;
  // Joined with every rectangle it meets, again after each join: the larger one may meet
  // rectangles the first did not, and the rectangles must never overlap.
  const auto absorb = [&] {
    for (int i = 0; i < count_;) {
      if (Joins(rects_[static_cast<size_t>(i)], r)) {
        r = Union(rects_[static_cast<size_t>(i)], r);
        RemoveAt(i);
        i = 0;
      } else {
        ++i;
      }
    }
  };
  absorb();
  while (count_ == kMaxRects) {
    // No room: joined with the rectangle whose bounding box with it adds the least area that
    // was not drawn.
    int best = 0;
    int64_t leastGrowth = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < count_; ++i) {
      const Rect& t = rects_[static_cast<size_t>(i)];
      const int64_t growth = Area(Union(t, r)) - Area(t) - Area(r);
      if (growth < leastGrowth) {
        leastGrowth = growth;
        best = i;
      }
    }
    r = Union(rects_[static_cast<size_t>(best)], r);
    RemoveAt(best);
    absorb();
  }
  rects_[static_cast<size_t>(count_++)] = r;
}

}  // namespace pm
