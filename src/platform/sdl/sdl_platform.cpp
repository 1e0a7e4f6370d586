/*
 * Bundles the SDL window, audio, clock and font with the system's files behind the Platform
 * interface. CreateSdlPlatform builds them all at once, and the accessors hand out references that
 * live as long as the platform object.
 */
#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_font.h"
#include "platform/sdl/sdl_window.h"

namespace pm {

namespace {

class SdlClock final : public Clock {
 public:
  // The 32-bit millisecond count the game's timing is written for, wrap included.
  uint32_t GetTickCount() override { return static_cast<uint32_t>(SDL_GetTicks64()); }
  void Sleep(uint32_t ms) override { SDL_Delay(ms); }
};

class SdlPlatform final : public Platform {
 public:
  explicit SdlPlatform(const SdlWindowOptions& options)
      : font_(OpenWindowFont()), window_(options) {}

  Clock& clock() override { return clock_; }
  Window& window() override { return window_; }
  Audio& audio() override { return audio_; }
  const Font& font() override { return *font_; }
  Files& files() override { return SystemFiles(); }

 private:
  // Members are built in declaration order: window_ needs the video subsystem running when it is
  // created and still running when it is destroyed.
  SdlVideo video_;  // first in, last out
  std::unique_ptr<Font> font_;
  SdlWindow window_;
  SdlAudio audio_;
  SdlClock clock_;
};

}  // namespace

std::unique_ptr<Platform> CreateSdlPlatform(const SdlWindowOptions& options) { return std::make_unique<SdlPlatform>(options); }

}  // namespace pm
