#pragma once
// The part of a surface drawn into since it was last presented: a few rectangles that never
// overlap, so that presenting goes over each pixel at most once. Drawing that would need more
// is merged into fewer, larger rectangles; the region may grow beyond what was drawn, but
// never misses a pixel of it.
#include <array>
#include <cstddef>

#include "platform/rect.h"

namespace pm {

class TouchedRegion {
 public:
  // Enough for a panel's box and the lines of text drawn on it; a frame of the game is drawn
  // over one fill of the whole picture and needs one.
  static constexpr int kMaxRects = 8;

  bool Empty() const { return count_ == 0; }
  const Rect* begin() const { return rects_.data(); }
  const Rect* end() const { return rects_.data() + count_; }
  int Size() const { return count_; }

  // Adds a rectangle; an empty one adds nothing.
  void Add(Rect r);
  void Clear() { count_ = 0; }

 private:
  void RemoveAt(int i) { rects_[static_cast<std::size_t>(i)] = rects_[static_cast<std::size_t>(--count_)]; }

  std::array<Rect, kMaxRects> rects_{};
  int count_ = 0;
};

}  // namespace pm
