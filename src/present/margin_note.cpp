#include "present/margin_note.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "present/screen.h"

namespace pm {

namespace {

bool IsEmpty(const Rect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

bool Covers(const Rect& outer, const Rect& inner) {
  return outer.Left <= inner.Left && outer.Top <= inner.Top && outer.Right >= inner.Right &&
         outer.Bottom >= inner.Bottom;
}

// The part of r beside or above picture: all of it when they do not meet, else what lies left
// of the picture, else what lies above it, else nothing.
Rect OutsidePicture(Rect r, const Rect& picture) {
  const bool meet =
      r.Left < picture.Right && picture.Left < r.Right && r.Top < picture.Bottom && picture.Top < r.Bottom;
  if (!meet) return r;
  if (r.Left < picture.Left) {
    r.Right = picture.Left;
  } else if (r.Top < picture.Top) {
    r.Bottom = picture.Top;
  } else {
    r = Rect{};
  }
  return r;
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
  const Rect at = MarginNoteRect(font_, area, screenSize, lines);
  if (at == shownAt_ && (IsEmpty(at) || lines == lines_)) {
    lines_ = lines;
    return;
  }
  // What was shown and is not drawn over now is blacked out first, but for any part that the
  // picture covers now that the picture area has another size: the picture is never drawn over.
  if (!IsEmpty(shownAt_) && (IsEmpty(at) || !Covers(at, shownAt_))) {
    const Rect gone = OutsidePicture(shownAt_, CentredDestination(area, screenSize));
    if (!IsEmpty(gone)) {
      Surface black(gone.Right - gone.Left, gone.Bottom - gone.Top);
      window.Present(black, Rect{0, 0, black.Width(), black.Height()}, gone);
    }
  }
  shownAt_ = at;
  lines_ = lines;
  if (IsEmpty(at)) return;
  Surface note(at.Right - at.Left, at.Bottom - at.Top);
  note.SetFont(&font_);
  note.SetForeColor(kWhite);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int y = kMarginPadding + static_cast<int>(i) * kMarginLineHeight;
    note.DrawText((note.Width() - font_.TextWidth(lines[i])) / 2, y, lines[i]);
  }
  window.Present(note, Rect{0, 0, note.Width(), note.Height()}, at);
}

}  // namespace pm
