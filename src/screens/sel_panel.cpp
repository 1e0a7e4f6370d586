#include "screens/sel_panel.h"

#include <algorithm>
#include <utility>

#include "common/round_even.h"
#include "game/keyboard.h"
#include "game/session.h"
#include "platform/surface.h"

namespace pm {

namespace {
constexpr Colour kHighlight = 0x8080FF;
}  // namespace

int32_t PanelSteps(const Rect& r) {
  const int32_t w = r.Right - r.Left;
  const int32_t h = r.Bottom - r.Top;
  return std::min(h > w ? h : w, 20);
}

void PanelCorner(const Rect& r, int32_t n, int32_t i, int32_t& x, int32_t& y) {
  if (n <= 0) {  // a box with no size has no animation to speak of
    x = r.Left;
    y = r.Top;
    return;
  }
  const double w = r.Right - r.Left;
  const double h = r.Bottom - r.Top;
  x = RoundToInt32(r.Left + w / n * i);
  y = RoundToInt32(r.Top + h / n * i);
}

int32_t PanelItemY(const Rect& r, int i, int num) {
  const double band = static_cast<double>(r.Bottom - r.Top - 40) / num;
  return RoundToInt32(r.Top + 20 + band * i + band / 2);
}

namespace {
// Up and Down move the highlight round the num items, each with the rotation's sound.
void MoveHighlight(Session& s, int& sel, int num) {
  auto& k = s.keys.KeyState;
  if (k[kUp] > 0) {
    PlayFromStart(*s.dev.SoundRotate);
    k[kUp] = 0;
    if (--sel < 0) sel = num - 1;
  }
  if (k[kDown] > 0) {
    PlayFromStart(*s.dev.SoundRotate);
    k[kDown] = 0;
    if (++sel > num - 1) sel = 0;
  }
}

int32_t CentredX(const Rect& r, int textWidth) {
  return RoundToInt32(r.Left + (static_cast<double>(r.Right - r.Left) - textWidth) / 2);
}
}  // namespace

void OpenPanel(Session& s, const Rect& r) {
  Surface& back = s.dev.BackBuffer;
  back.SetForeColor(kWhite);
  back.SetFillColor(kPanelFill);
  const int32_t n = PanelSteps(r);
  for (int32_t i = 0; i <= n; ++i) {
    int32_t x = 0, y = 0;
    PanelCorner(r, n, i, x, y);
    back.DrawBox(r.Left, r.Top, x, y);
    s.Present();
    s.Wait(10);
  }
}

int16_t SelPanel(Session& s, const Rect& R, const std::string& Title, std::span<const std::string> Sel) {
  if (Sel.empty()) return 0;
  const int num = static_cast<int>(std::min<size_t>(Sel.size(), 32767));
  Surface& back = s.dev.BackBuffer;

  OpenPanel(s, R);
  KeyClear(s.keys);
  back.DrawBox(R.Left, R.Top, R.Right, R.Bottom);

  const Font& font = s.platform.font();
  back.SetFont(&font);
  back.DrawText(CentredX(R, font.TextWidth(Title)), R.Top + 5, Title);
  s.Present();
  s.Wait(100);

  const auto itemX = [&](int i) { return CentredX(R, font.TextWidth(Sel[static_cast<size_t>(i)])); };
  for (int i = 0; i < num; ++i) {
    back.DrawText(itemX(i), PanelItemY(R, i, num), Sel[static_cast<size_t>(i)]);
    s.Present();
    s.Wait(100);
  }

  auto& k = s.keys.KeyState;
  int sel = 0;
  int shown = -1;  // the choice the window shows highlighted
  s.DoEvents();  // the keys pressed while the panel opened count at once
  for (;;) {
    // Drawn and presented only when the choice moves: waiting, the panel costs nothing.
    if (sel != shown) {
      for (int i = 0; i < num; ++i) {
        back.SetForeColor(i == sel ? kHighlight : kWhite);
        back.DrawText(itemX(i), PanelItemY(R, i, num), Sel[static_cast<size_t>(i)]);
      }
      s.Present();
      shown = sel;
    }
    if (s.droppedFile) {
      KeyClear(s.keys);
      return -1;
    }
    MoveHighlight(s, sel, num);
    if (k[kZ] > 0) break;
    if (sel == shown) s.AwaitInput(Session::kInputSliceMs);  // a new choice is shown first
  }
  s.dev.SoundClear->Play();
  k[kZ] = 0;
  KeyClear(s.keys);
  return static_cast<int16_t>(sel);
}

int16_t LiveSelPanel(Session& s, const Rect& R, PanelContent& content, const std::function<bool()>& refresh,
                     const std::function<bool(int)>& turn) {
  Surface& back = s.dev.BackBuffer;
  const Font& font = s.platform.font();
  const auto count = [&content] { return static_cast<int>(std::min<size_t>(content.items.size(), 32767)); };
  const auto item = [&content](int i) -> const std::string& { return content.items[static_cast<size_t>(i)]; };
  const auto itemX = [&](int i) { return CentredX(R, font.TextWidth(item(i))); };
  // The box, the title and the items on it, all white.
  const auto drawInside = [&] {
    back.SetForeColor(kWhite);
    back.SetFillColor(kPanelFill);
    back.DrawBox(R.Left, R.Top, R.Right, R.Bottom);
    back.SetFont(&font);
    back.DrawText(CentredX(R, font.TextWidth(content.title)), R.Top + 5, content.title);
  };

  OpenPanel(s, R);
  KeyClear(s.keys);
  drawInside();
  s.Present();
  s.Wait(100);
  for (int i = 0, num = count(); i < num; ++i) {
    back.DrawText(itemX(i), PanelItemY(R, i, num), item(i));
    s.Present();
    s.Wait(100);
  }
  // What came while the panel opened is drawn with the highlight below.
  refresh();

  auto& k = s.keys.KeyState;
  int sel = 0;
  int shown = -1;  // the choice the window shows highlighted
  bool redraw = true;  // the content changed since it was drawn
  s.DoEvents();  // the keys pressed while the panel opened count at once
  for (;;) {
    const int num = count();
    if (sel > num - 1) sel = num - 1;
    if (redraw || sel != shown) {
      if (redraw) drawInside();
      for (int i = 0; i < num; ++i) {
        back.SetForeColor(i == sel ? kHighlight : kWhite);
        back.DrawText(itemX(i), PanelItemY(R, i, num), item(i));
      }
      s.Present();
      shown = sel;
      redraw = false;
    }
    if (s.droppedFile) {
      KeyClear(s.keys);
      return -1;
    }
    MoveHighlight(s, sel, num);
    for (const auto& [key, step] : {std::pair{kLeft, -1}, std::pair{kRight, 1}}) {
      if (k[key] <= 0) continue;
      k[key] = 0;
      PlayFromStart(*s.dev.SoundRotate);
      if (turn(step)) redraw = true;
    }
    if (k[kZ] > 0) break;
    if (refresh()) redraw = true;
    if (sel == shown && !redraw) s.AwaitInput(Session::kInputSliceMs);
  }
  s.dev.SoundClear->Play();
  k[kZ] = 0;
  KeyClear(s.keys);
  return static_cast<int16_t>(sel);
}

}  // namespace pm
