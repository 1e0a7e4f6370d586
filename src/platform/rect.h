#pragma once
#include <cstdint>

namespace pm {

// Left, top, right, bottom in pixels; right and bottom are exclusive.
struct Rect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const Rect&) const = default;
};

}  // namespace pm
