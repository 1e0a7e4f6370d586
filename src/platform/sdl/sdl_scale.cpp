#include "platform/sdl/sdl_scale.h"

#include <algorithm>
#include <cmath>

namespace pm {

int AutoScale(PixelSize usablePoints, double pixelsPerPoint, PixelSize client) {
  if (client.w <= 0 || client.h <= 0) return 1;
  const double ratio = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0;
  const double roomW = usablePoints.w * ratio * 0.75;
  const double roomH = usablePoints.h * ratio * 0.75;
  const double fit = std::min(roomW / client.w, roomH / client.h);
  // Clamped so that a display of absurd size cannot make a window beyond any int.
  return static_cast<int>(std::clamp(std::floor(fit), 1.0, 64.0));
}

PixelSize WindowPointsForScale(PixelSize client, int scale, double pixelsPerPoint) {
  const double ratio = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0;
  // Rounded up: a drawable a pixel too large only adds a black line, one too small would
  // drop the scale by one.
  return PixelSize{static_cast<int>(std::ceil(client.w * scale / ratio - 1e-9)),
                   static_cast<int>(std::ceil(client.h * scale / ratio - 1e-9))};
}

ShownRect ShowClient(PixelSize output, PixelSize client) {
  if (output.w <= 0 || output.h <= 0 || client.w <= 0 || client.h <= 0) return {};
  const int scale = std::min(output.w / client.w, output.h / client.h);
  int64_t w = 0, h = 0;
  if (scale >= 1) {
    w = int64_t{client.w} * scale;
    h = int64_t{client.h} * scale;
  } else if (int64_t{output.w} * client.h <= int64_t{output.h} * client.w) {
    // Narrower than the picture's proportions: the width decides.
    w = output.w;
    h = std::max<int64_t>(1, int64_t{output.w} * client.h / client.w);
  } else {
    h = output.h;
    w = std::max<int64_t>(1, int64_t{output.h} * client.w / client.h);
  }
  return ShownRect{static_cast<int>((output.w - w) / 2), static_cast<int>((output.h - h) / 2), static_cast<int>(w),
                   static_cast<int>(h), scale};
}

}  // namespace pm
