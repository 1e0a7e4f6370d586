#include "game/session.h"

#include <algorithm>

#include "present/screen.h"
#include "present/sprites.h"

namespace pm {

Session::Session(Platform& p) : platform(p) { platform.window().SetEventSink(this); }

Session::~Session() { platform.window().SetEventSink(nullptr); }

void Session::DoEvents() { platform.window().DoEvents(); }

bool Session::RunIdle(uint32_t due) {
  if (!onIdle || idling_) return false;
  const int32_t left = TicksSince(due, platform.clock().GetTickCount());
  if (left <= 0) return false;
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
  } running(idling_);
  onIdle(static_cast<uint32_t>(left));
  return true;
}

void Session::RequestIdle() {
  idleWanted_ = true;
  platform.window().Wake();
}

void Session::WaitUntil(uint32_t due) {
  Clock& clock = platform.clock();
  Window& window = platform.window();
  for (;;) {
    if (TakeIdleRequest()) RunIdle(due);
    DoEvents();
    const int32_t left = TicksSince(due, clock.GetTickCount());
    if (left <= 0) return;
    window.WaitEvents(static_cast<uint32_t>(left));
  }
}

void Session::AwaitInput(uint32_t ms) {
  Clock& clock = platform.clock();
  uint32_t most = std::min(ms, kInputSliceMs);
  if (onIdle) most = std::min(most, kIdleSliceMs);
  const uint32_t due = clock.GetTickCount() + most;
  // Its turn in every slice; one asked for meanwhile ends the wait, and the caller's next
  // slice runs it.
  idleWanted_ = false;
  RunIdle(due);
  const int32_t left = TicksSince(due, clock.GetTickCount());
  if (left > 0) platform.window().WaitEvents(static_cast<uint32_t>(left));
  DoEvents();
}

void Session::Wait(uint32_t ms) {
  Clock& clock = platform.clock();
  if (!onIdle) {
    clock.Sleep(ms);
    return;
  }
  const uint32_t end = clock.GetTickCount() + ms;
  for (;;) {
    const uint32_t now = clock.GetTickCount();
    const int32_t left = TicksSince(end, now);
    if (left <= 0) return;
    // The slice ends where it would have without the hook; what the hook took is not slept.
    const uint32_t sliceEnd = now + std::min(static_cast<uint32_t>(left), kIdleSliceMs);
    RunIdle(end);
    const int32_t rest = TicksSince(sliceEnd, clock.GetTickCount());
    if (rest > 0) clock.Sleep(static_cast<uint32_t>(rest));
  }
}

void Session::Present() { DrawDisplay(platform.window(), dev.BackBuffer, ScreenSize); }

void Session::CreateBackBuffer() {
  dev.BackBuffer = Surface(ScreenSize, ScreenSize);
  dev.BackBuffer.SetFont(&platform.font());
  dev.BackBuffer.BltColorFill(Rect{0, 0, ScreenSize, ScreenSize}, kBlack);
}

void Session::OnKeyDown(int16_t key, int16_t typed) { KeyDown(keys, key, typed); }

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
