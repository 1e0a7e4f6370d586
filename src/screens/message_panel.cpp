#include "screens/message_panel.h"

#include <algorithm>

#include "common/round_even.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/font.h"
#include "platform/surface.h"
#include "present/screen.h"
#include "screens/sel_panel.h"

namespace pm {

namespace {
constexpr int kLineHeight = 14;  // the font's 13 pixels and one between lines
constexpr int kMargin = 10;  // from the window's edges to the panel, and from the panel to its text
}  // namespace

std::vector<std::string> WrapText(const Font& font, const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (!rest.empty()) {
    if (font.TextWidth(rest) <= width) {
      lines.push_back(rest);
      break;
    }
    // The longest start that fits (at least one byte, never inside a UTF-8 sequence), then
    // back to its last space or slash.
    size_t fits = 1;
    for (size_t n = 1; n <= rest.size(); ++n) {
      if (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) continue;
      if (font.TextWidth(std::string_view(rest).substr(0, n)) > width) break;
      fits = n;
    }
    size_t cut = fits;
    const size_t brk = rest.find_last_of(" /\\", fits - 1);
    if (brk != std::string::npos && brk > 0) cut = brk + 1;
    std::string line = rest.substr(0, cut);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    rest.erase(0, cut);
  }
  return lines;
}

std::string ShortReason(const std::string& line) {
  const size_t open = line.rfind('(');
  const size_t close = open == std::string::npos ? std::string::npos : line.find(')', open);
  if (close == std::string::npos || close == open + 1) return line;
  return line.substr(open + 1, close - open - 1);
}

bool AskInPanel(Session& s, const std::vector<std::string>& lines, bool canRetry, uint32_t limitMs,
                const std::function<bool()>& until) {
  Surface& back = s.dev.BackBuffer;
  const Font& font = s.platform.font();
  const int count = static_cast<int>(std::min<size_t>(lines.size(), 24));
  const int height = 2 * kMargin + kLineHeight * count;
  const int top = std::max(0, (s.ScreenSize - height) / 2);
  const Rect r = InRect(kMargin, top, s.ScreenSize - kMargin, top + height);

  OpenPanel(s, r);
  back.DrawBox(r.Left, r.Top, r.Right, r.Bottom);
  back.SetFont(&font);
  for (int i = 0; i < count; ++i) {
    const std::string& line = lines[static_cast<size_t>(i)];
    const int x = RoundToInt32(r.Left + (static_cast<double>(r.Right - r.Left) - font.TextWidth(line)) / 2);
    back.DrawText(x, r.Top + kMargin + kLineHeight * i, line);
  }
  KeyClear(s.keys);
  Clock& clock = s.platform.clock();
  const uint32_t shown = clock.GetTickCount();
  s.Present();  // once: the panel does not change while it waits
  for (bool first = true;; first = false) {
    const uint32_t waited = clock.GetTickCount() - shown;
    if (limitMs != 0 && waited >= limitMs) return false;
    if (until && until()) return false;
    if (first) {
      s.DoEvents();  // a key pressed while the panel opened counts at once
    } else {
      s.AwaitInput(limitMs != 0 ? limitMs - waited : Session::kInputSliceMs);
    }
    const int16_t key = s.keys.LastKey;
    s.keys.LastKey = 0;
    if (key == kKeyEnter || key == kKeyEscape) {
      KeyClear(s.keys);
      return canRetry && key == kKeyEnter;
    }
  }
}

}  // namespace pm
