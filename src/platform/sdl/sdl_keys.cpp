/*
 * Turns SDL key codes and scancodes into the game's key numbers. KeyMap looks through the player's
 * bindings first and falls back on VirtualKeyFromSdl, which tries the digit row by position, then
 * the key code, and last the position of a letter key. The fullscreen test works on SDL's own
 * codes, so bindings do not affect it.
 */
#include "platform/sdl/sdl_keys.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "platform/keys.h"

namespace pm {

namespace {

// Keys whose SDL key code says what they are, whatever the layout.
int16_t NamedKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_BACKSPACE: return kKeyBackspace;
    case SDLK_TAB: return kKeyTab;
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return kKeyEnter;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kKeyShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kKeyControl;
    case SDLK_LALT:
    case SDLK_RALT: return kKeyAlt;
    case SDLK_PAUSE: return kKeyPause;
    case SDLK_CAPSLOCK: return kKeyCapsLock;
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_SPACE: return kKeySpace;
    case SDLK_PAGEUP: return kKeyPageUp;
    case SDLK_PAGEDOWN: return kKeyPageDown;
    case SDLK_END: return kKeyEnd;
    case SDLK_HOME: return kKeyHome;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_UP: return kKeyUp;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_PRINTSCREEN: return kKeyPrintScreen;
    case SDLK_INSERT: return kKeyInsert;
    case SDLK_DELETE: return kKeyDelete;
    case SDLK_LGUI: return kKeyLeftWindows;
    case SDLK_RGUI: return kKeyRightWindows;
    case SDLK_APPLICATION: return kKeyMenu;
    // Keypad 0 stands here because SDL numbers it after keypad 9, outside the range
    // VirtualKeyFromSdl handles by arithmetic.
    case SDLK_KP_0: return kKeyNumpad0;
    case SDLK_KP_MULTIPLY: return kKeyNumpadMultiply;
    case SDLK_KP_PLUS: return kKeyNumpadAdd;
    case SDLK_KP_MINUS: return kKeyNumpadSubtract;
    case SDLK_KP_PERIOD: return kKeyNumpadDecimal;
    case SDLK_KP_DIVIDE: return kKeyNumpadDivide;
    case SDLK_NUMLOCKCLEAR: return kKeyNumLock;
    case SDLK_SCROLLLOCK: return kKeyScrollLock;
    case SDLK_SEMICOLON: return kKeySemicolon;
    case SDLK_EQUALS: return kKeyEquals;
    case SDLK_COMMA: return kKeyComma;
    case SDLK_MINUS: return kKeyMinus;
    case SDLK_PERIOD: return kKeyPeriod;
    case SDLK_SLASH: return kKeySlash;
    case SDLK_BACKQUOTE: return kKeyBackquote;
    case SDLK_LEFTBRACKET: return kKeyLeftBracket;
    case SDLK_BACKSLASH: return kKeyBackslash;
    case SDLK_RIGHTBRACKET: return kKeyRightBracket;
    case SDLK_QUOTE: return kKeyQuote;
    default: return kKeyNone;
  }
}

}  // namespace

// The order matters: the digit row goes by scancode before any key code is looked at, so on a
// French layout the key that types & still gives DigitKey(1).
int16_t VirtualKeyFromSdl(int sdlKeycode, int sdlScancode) {
  const SDL_Keycode key = sdlKeycode;
  // The digit row is 0 to 9 in every layout, as on Windows, even where its keys type symbols.
  if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_9) return DigitKey(1 + sdlScancode - SDL_SCANCODE_1);
  if (sdlScancode == SDL_SCANCODE_0) return kKey0;
  // SDL's letter key codes are lower case whatever Shift or Caps Lock do.
  if (key >= SDLK_a && key <= SDLK_z) return LetterKey(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return DigitKey(key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return FunctionKey(1 + key - SDLK_F1);
  // SDL's codes for F13 to F24 do not follow on from F12, hence a second range: SDLK_F15 gives 13
  // + 2 = 15.
  if (key >= SDLK_F13 && key <= SDLK_F24) return FunctionKey(13 + key - SDLK_F13);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return NumpadKey(1 + key - SDLK_KP_1);
  if (const int16_t named = NamedKey(key); named != kKeyNone) return named;
  // A layout whose letters are not Latin: Windows names the key after its US letter.
  const bool typesText = key > 0x7F && (key & SDLK_SCANCODE_MASK) == 0;
  // Codes with the scancode mask stand for keys without a character and are kept out. On a Russian
  // layout the key in the Q position has code 0x439 and gives LetterKey(16).
  if (typesText && sdlScancode >= SDL_SCANCODE_A && sdlScancode <= SDL_SCANCODE_Z)
    return LetterKey(sdlScancode - SDL_SCANCODE_A);
  return kKeyNone;
}

// Gives 0 for an empty name and for one SDL does not know; KeyMap skips bindings with that code.
int SdlKeyFromName(std::string_view name) {
  if (name.empty()) return 0;
  const std::string terminated(name);  // SDL wants a terminated string
  return SDL_GetKeyFromName(terminated.c_str());
}

bool IsBindableGameKey(int16_t key) {
  return key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDown || key == kKeyZ;
}

// The last valid binding of an SDL key wins. Unusable ones are skipped before the erase, so they
// do not remove an earlier good one. Several SDL keys may share one game key.
KeyMap::KeyMap(const std::vector<SdlKeyBinding>& bindings) {
  for (const SdlKeyBinding& b : bindings) {
    if (b.sdlKey == 0 || !IsBindableGameKey(b.gameKey)) continue;
    std::erase_if(bindings_, [&](const SdlKeyBinding& old) { return old.sdlKey == b.sdlKey; });
    bindings_.push_back(b);
  }
}

// A bound key loses its usual meaning, but the game key's usual key still works unless it is bound
// itself: with A bound to Left, both A and the left arrow give kKeyLeft.
int16_t KeyMap::GameKey(int sdlKeycode, int sdlScancode) const {
  for (const SdlKeyBinding& b : bindings_)
    if (b.sdlKey == sdlKeycode) return b.gameKey;
  return VirtualKeyFromSdl(sdlKeycode, sdlScancode);
}

bool IsFullscreenToggle(int sdlKeycode, unsigned mod) {
  if (sdlKeycode == SDLK_F11) return true;
  const bool enter = sdlKeycode == SDLK_RETURN || sdlKeycode == SDLK_RETURN2 || sdlKeycode == SDLK_KP_ENTER;
  // KMOD_ALT covers both Alt keys, so either one with Enter will do; F11 counts whatever modifiers
  // are held.
  return enter && (mod & KMOD_ALT) != 0;
}

}  // namespace pm
