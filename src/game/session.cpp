#include "game/session.h"

#include "present/screen.h"
#include "present/sprites.h"

namespace pm {

Session::Session(Platform& p) : platform(p) { platform.window().SetEventSink(this); }

Session::~Session() { platform.window().SetEventSink(nullptr); }

void Session::DoEvents() { platform.window().DoEvents(); }

void Session::Present() { DrawDisplay(platform.window(), dev.BackBuffer, ScreenSize); }

void Session::CreateBackBuffer() {
  dev.BackBuffer = Surface(ScreenSize, ScreenSize);
  dev.BackBuffer.SetFont(&platform.font());
  dev.BackBuffer.BltColorFill(Rect{0, 0, ScreenSize, ScreenSize}, kBlack);
}

void Session::OnKeyDown(int16_t key) { KeyDown(keys, key); }

void Session::OnKeyUp(int16_t key) { KeyUp(keys, key); }

void Session::OnResize(int width, int height) {
  const ScreenGeometry g = ComputeScreenGeometry(width, height);
  const bool changed = g.ScreenSize != ScreenSize;
  ScreenSize = g.ScreenSize;
  CellSize = g.CellSize;
  // The window has a fixed size, but should the platform change it anyway, the picture and
  // the sprites follow, so nothing is drawn at one size and shown at another.
  if (changed && !dev.BackBuffer.Empty()) {
    CreateBackBuffer();
    if (!dev.BoxSurface[1].Empty()) CreateBlockSprites(dev.BoxSurface, CellSize);
  }
}

void Session::OnClose() { throw WindowClosed{}; }

void Session::OnFileDropped(const std::filesystem::path& file) { droppedFile = file; }

}  // namespace pm
