#include "platform/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/font.h"

namespace pm {

Surface::Surface(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), kBlack) {
  TouchAll();
}

Surface::Surface(const Surface& other)
    : width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_),
      fore_(other.fore_),
      fill_(other.fill_),
      font_(other.font_) {
  TouchAll();
}

Surface::Surface(Surface&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::move(other.pixels_)),
      fore_(other.fore_),
      fill_(other.fill_),
      font_(other.font_) {
  other.pixels_.clear();
  other.touched_.Clear();
  TouchAll();
}

Surface& Surface::operator=(const Surface& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    fore_ = other.fore_;
    fill_ = other.fill_;
    font_ = other.font_;
  }
  TouchAll();
  return *this;
}

Surface& Surface::operator=(Surface&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pixels_ = std::move(other.pixels_);
    other.pixels_.clear();
    other.touched_.Clear();
    fore_ = other.fore_;
    fill_ = other.fill_;
    font_ = other.font_;
  }
  TouchAll();
  return *this;
}

void Surface::TouchAll() {
  touched_.Clear();
  touched_.Add(Rect{0, 0, width_, height_});
}

// While it lives, the pixels written (however the font or a drawing operation writes them) only
// widen one bounding rectangle, added to the touched region at the end: one rectangle for a
// line of text rather than one for each of its pixels. Operations inside it gather too.
class Surface::Gather {
 public:
  explicit Gather(Surface& s) : s_(s), outer_(!s.gathering_) {
    if (!outer_) return;
    s_.gathering_ = true;
    s_.gathered_ = Rect{s.width_, s.height_, 0, 0};  // empty until a pixel is written
  }
  Gather(const Gather&) = delete;
  Gather& operator=(const Gather&) = delete;
  ~Gather() {
    if (!outer_) return;
    s_.gathering_ = false;
    s_.touched_.Add(s_.gathered_);
  }

 private:
  Surface& s_;
  bool outer_;
};

Colour Surface::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Surface::BltColorFill(const Rect& r, Colour c) {
  const int x1 = std::max<int32_t>(r.Left, 0), y1 = std::max<int32_t>(r.Top, 0);
  const int x2 = std::min<int32_t>(r.Right, width_), y2 = std::min<int32_t>(r.Bottom, height_);
  if (x1 >= x2 || y1 >= y2) return;  // empty, inverted or wholly outside: a reversed fill would run away
  Touch(Rect{x1, y1, x2, y2});
  // Fill one row, then copy it: memcpy is much faster than a per-pixel loop, and every frame
  // clears the whole picture.
  Colour* first = pixels_.data() + static_cast<ptrdiff_t>(y1) * width_ + x1;
  std::fill(first, first + (x2 - x1), c);
  const size_t bytes = static_cast<size_t>(x2 - x1) * sizeof(Colour);
  for (int y = y1 + 1; y < y2; ++y) std::memcpy(first + static_cast<ptrdiff_t>(y - y1) * width_, first, bytes);
}

namespace {
// Clips a copy of src's rectangle to (dx, dy) against both surfaces; false when nothing is left.
bool ClipCopy(const Surface& dst, const Surface& src, Rect sr, int& dx, int& dy, Rect& out) {
  sr.Left = std::max<int32_t>(sr.Left, 0);
  sr.Top = std::max<int32_t>(sr.Top, 0);
  sr.Right = std::min<int32_t>(sr.Right, src.Width());
  sr.Bottom = std::min<int32_t>(sr.Bottom, src.Height());
  if (dx < 0) { sr.Left -= dx; dx = 0; }
  if (dy < 0) { sr.Top -= dy; dy = 0; }
  sr.Right = std::min<int32_t>(sr.Right, sr.Left + (dst.Width() - dx));
  sr.Bottom = std::min<int32_t>(sr.Bottom, sr.Top + (dst.Height() - dy));
  out = sr;
  return sr.Right > sr.Left && sr.Bottom > sr.Top;
}
}  // namespace

void Surface::BltFast(int x, int y, const Surface& src, const Rect& srcRect) {
  int dx = x, dy = y;
  // Keep the offset between the requested and the clipped source corner.
  Rect r = srcRect;
  if (r.Left < 0) { dx -= r.Left; r.Left = 0; }
  if (r.Top < 0) { dy -= r.Top; r.Top = 0; }
  Rect c;
  if (!ClipCopy(*this, src, r, dx, dy, c)) return;
  const int w = c.Right - c.Left;
  // Read once: the pixels written could otherwise be taken to change the sizes.
  const Colour* const from = src.pixels_.data();
  Colour* const to = pixels_.data();
  const ptrdiff_t fromWidth = src.width_, toWidth = width_;
  for (int sy = c.Top; sy < c.Bottom; ++sy) {
    const Colour* in = from + sy * fromWidth + c.Left;
    Colour* out = to + (dy + sy - c.Top) * toWidth + dx;
    // Written as a select rather than a branch so the compiler can vectorise it: 64 sprites
    // are copied every frame.
    for (int i = 0; i < w; ++i) out[i] = in[i] != 0 ? in[i] : out[i];
  }
  Touch(Rect{dx, dy, dx + w, dy + (c.Bottom - c.Top)});
}

void Surface::Blt(const Rect& dest, const Surface& src, const Rect& srcRect) {
  int dx = dest.Left, dy = dest.Top;
  Rect r = srcRect;
  r.Right = std::min<int32_t>(r.Right, r.Left + (dest.Right - dest.Left));
  r.Bottom = std::min<int32_t>(r.Bottom, r.Top + (dest.Bottom - dest.Top));
  if (r.Left < 0) { dx -= r.Left; r.Left = 0; }
  if (r.Top < 0) { dy -= r.Top; r.Top = 0; }
  Rect c;
  if (!ClipCopy(*this, src, r, dx, dy, c)) return;
  Touch(Rect{dx, dy, dx + (c.Right - c.Left), dy + (c.Bottom - c.Top)});
  for (int sy = c.Top; sy < c.Bottom; ++sy) {
    std::copy(src.pixels_.begin() + static_cast<ptrdiff_t>(sy) * src.width_ + c.Left,
              src.pixels_.begin() + static_cast<ptrdiff_t>(sy) * src.width_ + c.Right,
              pixels_.begin() + static_cast<ptrdiff_t>(dy + sy - c.Top) * width_ + dx);
  }
}

void Surface::DrawBox(int x1, int y1, int x2, int y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 == x1 || y2 == y1) return;
  const Gather gather(*this);
  // The four edges, then the inside once.
  BltColorFill(Rect{x1, y1, x2, y1 + 1}, fore_);
  BltColorFill(Rect{x1, y2 - 1, x2, y2}, fore_);
  BltColorFill(Rect{x1, y1 + 1, x1 + 1, y2 - 1}, fore_);
  BltColorFill(Rect{x2 - 1, y1 + 1, x2, y2 - 1}, fore_);
  BltColorFill(Rect{x1 + 1, y1 + 1, x2 - 1, y2 - 1}, fill_);
}

void Surface::DrawLine(int x1, int y1, int x2, int y2) {
  if (x1 == x2 && y1 == y2) return;
  // The line lies in the box of its two ends (the end itself included, though not drawn).
  const Rect box{std::max(std::min(x1, x2), 0), std::max(std::min(y1, y2), 0), std::min(std::max(x1, x2) + 1, width_),
                 std::min(std::max(y1, y2) + 1, height_)};
  if (box.Left >= box.Right || box.Top >= box.Bottom) return;  // wholly outside
  Touch(box);
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  int x = x1, y = y1;
  while (x != x2 || y != y2) {
    Put(x, y, fore_);
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

void Surface::DrawText(int x, int y, std::string_view text) {
  if (font_ == nullptr) return;
  const Gather gather(*this);
  font_->Draw(*this, x, y, text, fore_);
}

}  // namespace pm
