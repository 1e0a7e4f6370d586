#pragma once
// The one object that owns the game state for the whole run, and the glue between the
// window's events and that state.
#include <array>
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

  // Lets the window process its pending events (key handlers, resize, close).
  void DoEvents();
  // DrawDisplay of the back buffer.
  void Present();
  // Creates the back buffer at ScreenSize, black, with the platform's font.
  void CreateBackBuffer();

  // EventSink
  void OnKeyDown(int16_t key) override;
  void OnKeyUp(int16_t key) override;
  // ScreenSize and CellSize from the picture area (ComputeScreenGeometry); a back buffer and
  // sprites already made are made anew at a new size.
  void OnResize(int width, int height) override;
  void OnClose() override;                        // throws WindowClosed
  void OnFileDropped(const std::filesystem::path& file) override;
};

}  // namespace pm
