#pragma once
// The one object that owns the game state for the whole run, and the glue between the
// window's events and that state.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "game/frame_colour.h"
#include "game/keyboard.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "present/message_log.h"
#include "present/popups.h"
#include "rules/board.h"
#include "rules/line_check.h"
#include "rules/random.h"
#include "rules/record.h"

namespace pm {

// Thrown by the close handler; every loop lets it pass so that main() can end the program.
struct WindowClosed {};

struct Devices {
  Surface BackBuffer;
  std::array<Surface, 8> BoxSurface;  // index k: block colour k
  std::unique_ptr<Sound> SoundClear = std::make_unique<SilentSound>();
  std::unique_ptr<Sound> SoundRotate = std::make_unique<SilentSound>();
  std::unique_ptr<Sound> SoundMove = std::make_unique<SilentSound>();
};

class Session final : public EventSink {
 public:
  explicit Session(Platform& platform);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() override;

  Platform& platform;

  // board and cursor
  Board board;
  int16_t cursorColumn = 0;
  int16_t cursorRow = 0;
  int16_t CursorX = 0;  // copies for the line check
  int16_t CursorY = 0;
  // keys
  Keyboard keys;
  // score and time
  Scoring scoring;
  int32_t TimeLeft = 0;
  // record
  Record record;
  // log and popups
  MessageLog log;
  Popups popups;
  // frame drawing
  FrameColour frameColour;
  RandomSource random;
  uint32_t frameDeadline = 0;
  // screen
  int16_t ScreenSize = 0;
  int16_t CellSize = 0;
  Devices dev;

  // Called after every frame's steps up to the popups (tests, digests, frame capture).
  std::function<void(const Session&)> onFrame;
  // The file last dropped on the window, until the title menu takes it to watch it.
  std::optional<std::filesystem::path> droppedFile;

  // Work beside the game (a request to a server, a save in the background): every screen
  // runs it while it waits, at least once in every 50 ms of waiting, and as soon as it can
  // after RequestIdle. It is told the time it may take, the milliseconds until the waiting
  // screen's next due step, is run only when some is left, and should return within it; it
  // is never run from inside itself.
  //  - The frame loop (and watching a replay) runs it once per frame, at the start of the
  //    wait, told the time until the next frame is due. The events are taken after it and
  //    the frames keep their absolute deadlines: a hook that keeps to its time changes
  //    nothing of the game (a key pressed meanwhile reaches the frame it would have
  //    reached), and one that overruns makes late only the frames it overran into, never the
  //    ones after them.
  //  - Wait runs it at the start of every slice of at most kIdleSliceMs, told the time until
  //    the whole wait ends; the time it takes comes out of the slice's sleep.
  // Unset, as the game ships today, every wait is the one sleep it always was.
  std::function<void(uint32_t budgetMs)> onIdle;
  static constexpr uint32_t kIdleSliceMs = 50;
  // The longest a screen waiting for a key sleeps between looks at the world outside the
  // window (a request to end the program, a signal SDL turns into a close).
  static constexpr uint32_t kInputSliceMs = 100;

  // Lets the window process its pending events (key handlers, resize, close).
  void DoEvents();
  // Runs onIdle, told the milliseconds from now to tick `due`, if there are any; true when it
  // ran.
  bool RunIdle(uint32_t due);
  // Asks for onIdle to run soon: the wait under way ends early to run it. Safe to call from
  // any thread (work finished beside the game, say).
  void RequestIdle();
  // Whether RequestIdle was called since the last look; forgets it. For a screen with a wait
  // of its own.
  bool TakeIdleRequest() { return idleWanted_.exchange(false); }
  // Sleeps ms in all, the wait ending at a tick fixed now, with onIdle run beside it. Takes
  // no event: what comes meanwhile waits for the next DoEvents.
  void Wait(uint32_t ms);
  // Takes each event as it comes until tick `due`, waiting for them in between (one blocking
  // wait each, no polling); onIdle runs when asked for. The events of tick `due` itself are
  // taken before it returns.
  void WaitUntil(uint32_t due);
  // A slice of a screen's wait for a key: runs onIdle (told the slice's length), waits until
  // an event comes, RequestIdle is called or the slice ends, and takes the events that came.
  // The slice lasts at most ms, kInputSliceMs and, while onIdle is set, kIdleSliceMs.
  void AwaitInput(uint32_t ms);
  // DrawDisplay of the back buffer.
  void Present();
  // Creates the back buffer at ScreenSize, black, with the platform's font.
  void CreateBackBuffer();

  // EventSink
  void OnKeyDown(int16_t key, int16_t typed) override;
  void OnKeyUp(int16_t key) override;
  // ScreenSize and CellSize from the picture area (ComputeScreenGeometry); a back buffer and
  // sprites already made are made anew at a new size.
  void OnResize(int width, int height) override;
  void OnClose() override;                        // throws WindowClosed
  void OnFileDropped(const std::filesystem::path& file) override;

 private:
  bool idling_ = false;  // onIdle is running
  std::atomic<bool> idleWanted_{false};
};

}  // namespace pm
