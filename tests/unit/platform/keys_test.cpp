#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/sdl/sdl_keys.h"

namespace pm {
namespace {

struct KeyCase {
  SDL_Keycode key;
  SDL_Scancode scan;
  int16_t vk;
};

TEST(VirtualKeyFromSdl, MapsToWindowsVirtualKeyCodes) {
  const KeyCase cases[] = {
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
      {SDLK_UP, SDL_SCANCODE_UP, 38},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
      {SDLK_a, SDL_SCANCODE_A, 65},
      {SDLK_z, SDL_SCANCODE_Z, 90},
      {SDLK_z, SDL_SCANCODE_Y, 90},  // a German layout's Z: named after the letter it types
      {SDLK_0, SDL_SCANCODE_0, 48},
      {SDLK_9, SDL_SCANCODE_9, 57},
      {SDLK_AMPERSAND, SDL_SCANCODE_1, 49},  // a French layout's digit row is still 0 to 9
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
      {SDLK_KP_1, SDL_SCANCODE_KP_1, 97},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
      {SDLK_F1, SDL_SCANCODE_F1, 112},
      {SDLK_F12, SDL_SCANCODE_F12, 123},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
      {SDLK_MINUS, SDL_SCANCODE_MINUS, 189},
      {0x0444, SDL_SCANCODE_A, 65},  // a Cyrillic layout: the key of the US letter
      {SDLK_AUDIOMUTE, SDL_SCANCODE_AUDIOMUTE, 0},
  };
  for (const KeyCase& c : cases)
    EXPECT_EQ(VirtualKeyFromSdl(c.key, c.scan), c.vk) << SDL_GetKeyName(c.key) << " / " << c.scan;
}

}  // namespace
}  // namespace pm
