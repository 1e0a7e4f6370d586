#pragma once
// The selection panel: a box growing out of its top-left corner, a centred title, items
// revealed one by one, a highlight moved with Up and Down, a choice made with Z.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/colour.h"
#include "platform/rect.h"

namespace pm {

class Session;

// The fill of the game's panels.
constexpr Colour kPanelFill = 0xC08080;

// Step count of the opening animation: the larger side, at most 20.
int32_t PanelSteps(const Rect& r);
// Far corner of animation step i of n.
void PanelCorner(const Rect& r, int32_t n, int32_t i, int32_t& x, int32_t& y);
// The opening animation: the panel's box, white on the panel fill, grown out of its top-left
// corner step by step, each step shown, with the box's last step still to draw.
void OpenPanel(Session& s, const Rect& r);
// Top of item i of num in the panel.
int32_t PanelItemY(const Rect& r, int i, int num);

// Returns the index of the chosen item; an empty list returns 0 at once, drawing nothing. A
// file dropped on the window while it waits for a choice returns -1 at once, the file left in
// s.droppedFile for the caller.
int16_t SelPanel(Session& s, const Rect& R, const std::string& Title, std::span<const std::string> Sel);

// What a panel whose items change while it is open shows.
struct PanelContent {
  std::string title;
  std::vector<std::string> items;
};

// SelPanel for items that change while it waits for a choice (a list that comes from a
// server): it opens as SelPanel does, then every pass of its wait calls refresh, which may
// change content and returns true when it did; the panel's inside is then drawn again at once,
// without the opening, the highlight kept where it was or on the last item when there are
// fewer. Left and Right call turn with -1 and +1, which may change content too (and returns
// true when it did). Returns the index chosen with Z, or -1 for a file dropped on the window.
// Content must keep at least one item.
int16_t LiveSelPanel(Session& s, const Rect& R, PanelContent& content, const std::function<bool()>& refresh,
                     const std::function<bool(int)>& turn);

}  // namespace pm
