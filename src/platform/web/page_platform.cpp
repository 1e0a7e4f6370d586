// The SDL backend in a page: the window is the page's canvas, always at the client size (the
// page scales it, sharp, with CSS); sound starts at the first key press; the clock stops while
// the page is hidden; files are the page's (platform/web/page_files.cpp).
#include "platform/web/page_platform.h"

#include <SDL.h>

#include "platform/sdl/sdl_font.h"
#include "platform/web/page_audio.h"
#include "platform/web/page_clock.h"
#include "platform/web/page_window.h"

namespace pm {

namespace {

// SDL's settings for a page, made before SDL starts.
struct PageHints {
  PageHints() {
    // The keys are the game's while the canvas has the keyboard; elsewhere the page's.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    // No extra pause after every picture: the game's loops sleep between frames anyway, and
    // the page's clock sleeps by itself (SDL_Delay would wait without letting the page run).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
  }
};

// The canvas has the client size at one canvas pixel to one picture pixel; full screen and
// scaling are the page's (the browser's own full screen included), so the window never
// changes size and nothing of it is remembered.
SdlWindowOptions PageWindowOptions(SdlWindowOptions options) {
  options.scale = 1;
  options.fullscreen = false;
  options.highDpi = false;
  options.onFullscreenChanged = nullptr;
  return options;
}

class PagePlatform final : public Platform {
 public:
  explicit PagePlatform(const SdlWindowOptions& options)
      : font_(OpenWindowFont()), window_(PageWindowOptions(options), [this] { audio_.Start(); }) {}

  Clock& clock() override { return clock_; }
  Window& window() override { return window_; }
  Audio& audio() override { return audio_; }
  const Font& font() override { return *font_; }
  Files& files() override { return SystemFiles(); }

 private:
  PageHints hints_;
  SdlVideo video_;
  std::unique_ptr<Font> font_;
  PageAudio audio_;
  PageWindow window_;
  PageClock clock_;
};

}  // namespace

std::unique_ptr<Platform> CreatePagePlatform(const SdlWindowOptions& options) { return std::make_unique<PagePlatform>(options); }

}  // namespace pm
