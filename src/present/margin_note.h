#pragma once
// A few short lines shown in the black margin of the picture area, beside the square picture
// and never over it: for a state the caption tells too, where a full screen hides the caption.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rect.h"

namespace pm {

class Font;
class Window;

// Where lines of text fit in the margin beside a square picture of screenSize centred in the
// picture area: across the top of the left margin, else of the top one, as wide as that
// margin; empty when no margin holds them. Each line is kMarginLineHeight high and centred,
// with at least kMarginPadding all round.
Rect MarginNoteRect(const Font& font, const Rect& pictureArea, int16_t screenSize,
                    const std::vector<std::string>& lines);

constexpr int kMarginLineHeight = 16;
constexpr int kMarginPadding = 2;

class MarginNote {
 public:
  explicit MarginNote(const Font& font) : font_(font) {}
  MarginNote(const MarginNote&) = delete;
  MarginNote& operator=(const MarginNote&) = delete;

  // Shows lines (an empty list: none) in the margin where they fit, and only what changed:
  // the same lines in the same place present nothing. Lines that fit nowhere show nothing,
  // and what was shown before is blacked out.
  void Show(Window& window, int16_t screenSize, const std::vector<std::string>& lines);
  // Blacks out what is shown, so that the margin is as the game leaves it.
  void Clear(Window& window, int16_t screenSize) { Show(window, screenSize, {}); }

 private:
  const Font& font_;
  std::vector<std::string> lines_;  // as last asked for
  Rect area_;                       // the picture area and the picture's size they were placed for
  int16_t screenSize_ = 0;
  Rect shownAt_;                    // the screen rectangle they were presented to; empty for none
};

}  // namespace pm
