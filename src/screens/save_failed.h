#pragma once
// What the window shows when a ranked game could not be saved: a panel drawn like the menus'
// that says so, why, and where the game's replay is kept, and asks whether to try again.
#include <string>
#include <vector>

namespace pm {

class Font;
class Session;

// The lines of text, each no wider than width in font: broken after a space or a slash where
// one fits, else wherever the line is full.
std::vector<std::string> WrapText(const Font& font, const std::string& text, int width);

// The short reason of a store's line for the panel: the system's words in its last brackets
// ("No space left on device"), else the whole line.
std::string ShortReason(const std::string& line);

// Draws lines (centred, one under the other) in a panel in the middle of the window, opening
// like the menus' panel, and waits. With canRetry, Enter answers true (try again) and Escape
// false (give up); without, Enter or Escape close it, false.
bool AskAfterFailedSave(Session& s, const std::vector<std::string>& lines, bool canRetry);

}  // namespace pm
