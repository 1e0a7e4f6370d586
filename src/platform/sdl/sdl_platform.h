#pragma once
// The SDL backend: the real window, keyboard, gamepads, audio device and clock.
//
// Implements: a window that cannot be resized by dragging and shows the game's fixed client
// picture at an integer scale with sharp square pixels (the scale asked for, or the
// largest that fits three quarters of the display), centred on black at whatever size the
// window is given (shrunk smoothly only when even scale 1 does not fit); desktop full screen
// when asked for, and switched by the player's full-screen keys; key-down/key-up as Windows virtual key codes (auto-repeat
// counts), with the player's own keys for the game keys; gamepads as those keys; the client
// area at (0, 0) with the resize event of the client size only, and close events;
// presenting without vsync, only what changed;
// ticks and sleep; sound buffers mixed into one audio stream whose device rests while
// nothing sounds (silent, after one warning on standard error, when there is no audio
// device); the window font.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_keys.h"

struct SDL_Rect;
struct SDL_Surface;

namespace pm {

struct SdlWindowOptions {
  // The program's window: its caption and its client picture's size (both the program's to
  // give; the backend knows no game).
  std::string caption;
  int clientWidth = 0;
  int clientHeight = 0;
  // Window pixels per picture pixel; 0 picks the largest whose window fits in three
  // quarters of the usable area of the display the window opens on.
  int scale = 0;
  bool fullscreen = false;  // opens in desktop full screen
  // The window may have more pixels than points where the display scales (high DPI). A page
  // keeps its canvas at the client size and scales it itself.
  bool highDpi = true;
  std::vector<SdlKeyBinding> keyBindings;
  // Called after the player switches full screen on or off with the full-screen keys, with
  // the new state, so the choice can be remembered.
  std::function<void(bool fullscreen)> onFullscreenChanged;
  // Puts a rectangle of the window surface on the screen, in place of SDL's own copy of the
  // whole surface (a page copies only that rectangle to its canvas); empty: SDL's.
  std::function<void(SDL_Surface& surface, const SDL_Rect& part)> sendToScreen;
};

// Creates the window and the audio device. Throws PlatformError naming the failing step
// (no display, no window).
std::unique_ptr<Platform> CreateSdlPlatform(const SdlWindowOptions& options);

}  // namespace pm
