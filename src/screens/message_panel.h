#pragma once
// A message in the window, in a panel drawn like the menus': why a ranked game was not saved
// and where its replay is kept, or why the game cannot start. Without it a game started from
// the desktop, which has no standard error, would say nothing.
#include <cstdint>
#include <functional>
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
// false (give up); without, Enter or Escape close it, false. With a time limit (ms, not 0) the
// panel also closes by itself once it has been shown that long, false; and with until, as soon
// as until answers true (work beside the game that the panel waits for, looked at after each
// run of the idle hook), false.
bool AskInPanel(Session& s, const std::vector<std::string>& lines, bool canRetry, uint32_t limitMs = 0,
                const std::function<bool()>& until = {});

}  // namespace pm
