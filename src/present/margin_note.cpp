#include "present/margin_note.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/window.h"
#include "present/screen.h"

namespace pm {

namespace {

bool IsEmpty(const Rect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

bool Covers(const Rect& outer, const Rect& inner) {
  return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right && outer.Bottom >= inner.Bottom;
}

}  // namespace

Rect MarginNoteRect(const Font& font, const Rect& pictureArea, int16_t screenSize,
                    const std::vector<std::string>& lines) {
  if (lines.empty()) return {};
  int widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, font.TextWidth(line));
  const int w = widest + 2 * kMarginPadding;
  const int h = static_cast<int>(lines.size()) * kMarginLineHeight + 2 * kMarginPadding;
  const Rect picture = CentredDestination(pictureArea, screenSize);
  // The left margin, as wide as the picture area is beside the picture; the top one above it.
  const Rect left{pictureArea.Left, pictureArea.Top, picture.Left, pictureArea.Bottom};
  const Rect top{pictureArea.Left, pictureArea.Top, pictureArea.Right, picture.Top};
  for (const Rect& margin : {left, top}) {
    // The margin's whole width at its top, each line centred across it: the note stands
    // beside the picture's top and stays put when a line grows.
    if (margin.Right - margin.Left >= w && margin.Bottom - margin.Top >= h)
      return Rect{margin.Left, margin.Top, margin.Right, margin.Top + h};
  }
  return {};
}

void MarginNote::Show(Window& window, int16_t screenSize, const std::vector<std::string>& lines) {
  // Nothing measured or drawn while the lines and the picture's place stay as they are.
  const Rect area = window.GetWindowRect();
  if (lines == lines_ && area == area_ && screenSize == screenSize_) return;
  area_ = area;
  screenSize_ = screenSize;
  const Rect at = screenSize > 0 ? MarginNoteRect(font_, area, screenSize, lines) : Rect{};
  if (at == shownAt_ && (IsEmpty(at) || lines == lines_)) {
    lines_ = lines;
    return;
  }
  // What was shown and is not drawn over now is blacked out first.
  if (!IsEmpty(shownAt_) && (IsEmpty(at) || !Covers(at, shownAt_))) {
    Surface black(shownAt_.Right - shownAt_.Left, shownAt_.Bottom - shownAt_.Top);
    window.Present(black, Rect{0, 0, black.Width(), black.Height()}, shownAt_);
  }
  shownAt_ = at;
  lines_ = lines;
  if (IsEmpty(at)) {
    note_ = Surface();
    return;
  }
  note_ = Surface(at.Right - at.Left, at.Bottom - at.Top);
  note_.SetFont(&font_);
  note_.SetForeColor(kWhite);
  for (size_t i = 0; i < lines.size(); ++i)
    note_.DrawText((note_.Width() - font_.TextWidth(lines[i])) / 2, kMarginPadding + static_cast<int>(i) * kMarginLineHeight,
                   lines[i]);
  window.Present(note_, Rect{0, 0, note_.Width(), note_.Height()}, at);
  note_.ForgetTouched();
}

}  // namespace pm
