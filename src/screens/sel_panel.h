#pragma once
// The selection panel: a box growing out of its top-left corner, a centred title, items
// revealed one by one, a highlight moved with Up and Down, a choice made with Z.
#include <cstdint>
#include <span>
#include <string>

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

}  // namespace pm
