// SDL's keys as the game's key codes, the player's own keys for the game keys, and the keys
// the platform keeps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/keys.h"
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

TEST(SdlKeyFromName, SdlsOwnNamesAndZeroForNoKey) {
  const std::pair<const char*, int> cases[] = {
      {"Left", SDLK_LEFT}, {"Z", SDLK_z},          {"z", SDLK_z},       {"Keypad 4", SDLK_KP_4},
      {"Space", SDLK_SPACE}, {"Right Ctrl", SDLK_RCTRL}, {"F11", SDLK_F11}, {"", 0},
      {"NoSuchKey", 0},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(SdlKeyFromName(name), key) << name;
  // A name taken from a longer text: only the view's characters count.
  const std::string_view line = "Leftover";
  EXPECT_EQ(SdlKeyFromName(line.substr(0, 4)), SDLK_LEFT);
}

TEST(KeyMap, ABoundKeyActsAsItsGameKeyAndTheDefaultKeysStay) {
  const KeyMap keys({{SDLK_a, kKeyLeft},
                     {SDLK_d, kKeyRight},
                     {SDLK_SPACE, kKeyZ},
                     {SDLK_w, kKeyEnter},    // not a game key: ignored
                     {SDLK_s, kKeyUp},
                     {SDLK_s, kKeyDown},     // the later binding of a key wins
                     {0, kKeyUp}});
  const KeyCase cases[] = {
      {SDLK_a, SDL_SCANCODE_A, kKeyLeft},       {SDLK_d, SDL_SCANCODE_D, kKeyRight},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, kKeyZ},  {SDLK_s, SDL_SCANCODE_S, kKeyDown},
      {SDLK_w, SDL_SCANCODE_W, LetterKey(22)},  // keeps its own code
      {SDLK_LEFT, SDL_SCANCODE_LEFT, kKeyLeft}, {SDLK_z, SDL_SCANCODE_Z, kKeyZ},  // still Z, still types "Z"
      {SDLK_RETURN, SDL_SCANCODE_RETURN, kKeyEnter},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(keys.GameKey(c.key, c.scan), c.vk) << SDL_GetKeyName(c.key);
}

TEST(IsFullscreenToggle, AltEnterAndF11Only) {
  EXPECT_TRUE(IsFullscreenToggle(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(IsFullscreenToggle(SDLK_KP_ENTER, KMOD_RALT | KMOD_NUM));
  EXPECT_TRUE(IsFullscreenToggle(SDLK_F11, KMOD_NONE));
  EXPECT_TRUE(IsFullscreenToggle(SDLK_F11, KMOD_LSHIFT));
  EXPECT_FALSE(IsFullscreenToggle(SDLK_RETURN, KMOD_NONE)) << "Enter alone is the game's";
  EXPECT_FALSE(IsFullscreenToggle(SDLK_RETURN, KMOD_LCTRL));
  EXPECT_FALSE(IsFullscreenToggle(SDLK_LALT, KMOD_LALT)) << "Alt itself is the game's";
  EXPECT_FALSE(IsFullscreenToggle(SDLK_F10, KMOD_LALT));
}

}  // namespace
}  // namespace pm
