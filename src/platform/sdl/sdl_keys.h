#pragma once
// SDL's keys in the platform's key codes, the player's own keys for the game keys, and the
// keys the platform keeps for itself.
#include <cstdint>
#include <string_view>
#include <vector>

namespace pm {

// The key code of an SDL key code and scan code; kKeyNone for keys the game has no code for.
int16_t VirtualKeyFromSdl(int sdlKeycode, int sdlScancode);

// The SDL key code that SDL names so ("Left", "Z", "Keypad 4", "Right Ctrl"; SDL_GetKeyName
// gives the names), or 0 when the name names no key. Works before SDL is started.
int SdlKeyFromName(std::string_view name);

// One more key for a game key: the SDL key's presses and releases reach the game as those of
// the game key. Only the arrows and Z can be bound.
struct SdlKeyBinding {
  int sdlKey = 0;
  int16_t gameKey = 0;
  bool operator==(const SdlKeyBinding&) const = default;
};

// The arrows and Z: the keys a binding may stand for.
bool IsBindableGameKey(int16_t key);

// The key code the game hears for each SDL key. A bound key reports its game key instead of
// its own code (the window hands the game its own code too, which is what the key types in
// name entry); every other key, the default ones included, keeps its own, so Z still acts
// as Z when another key also does. Bindings of other game keys are ignored; of two
// bindings for one SDL key, the later wins.
class KeyMap {
 public:
  KeyMap() = default;
  explicit KeyMap(const std::vector<SdlKeyBinding>& bindings);
  int16_t GameKey(int sdlKeycode, int sdlScancode) const;

 private:
  std::vector<SdlKeyBinding> bindings_;
};

// The full-screen keys, Alt+Enter (either Enter key) and the function key players use for
// it, switch between the window and the full screen; the platform keeps them: the game never
// hears them. mod is SDL's modifier state of the event.
bool IsFullscreenToggle(int sdlKeycode, unsigned mod);

}  // namespace pm
