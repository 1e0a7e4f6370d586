#include "game/keyboard.h"

#include <algorithm>
#include <limits>

namespace pm {

namespace {
void Count(int16_t& counter) {
  // A key held on a screen that never consumes it must not wrap the counter.
  if (counter < std::numeric_limits<int16_t>::max()) ++counter;
}
}  // namespace

void KeyDown(Keyboard& keys, int16_t key, int16_t typed) {
  // A press of a key already down is its repeat: one held back stays silent until released.
  const auto same = std::find_if(keys.held.begin(), keys.held.end(),
                                 [&](const HeldKey& h) { return h.key == key && h.typed == typed; });
  const bool typesNothing = same != keys.held.end() && same->typesNothing;
  if (same == keys.held.end() && keys.held.size() < kMostHeldKeys) keys.held.push_back(HeldKey{key, typed, false});
  // Only name entry reads the last key, and there a key types what it is: Enter bound to an
  // arrow still ends the name, a letter bound to Z still types itself.
  if (!typesNothing) keys.LastKey = typed;
  switch (key) {
    case kKeyLeft: Count(keys.KeyState[kLeft]); break;
    case kKeyRight: Count(keys.KeyState[kRight]); break;
    case kKeyUp: Count(keys.KeyState[kUp]); break;
    case kKeyDown: Count(keys.KeyState[kDown]); break;
    case kKeyZ: keys.KeyState[kZ] = 1; break;
    default: break;
  }
}

void KeyUp(Keyboard& keys, int16_t key) {
  if (key == kKeyZ) keys.KeyState[kZ] = 0;
  std::erase_if(keys.held, [&](const HeldKey& h) { return h.key == key; });
}

void KeyClear(Keyboard& keys) {
  keys.KeyState[kLeft] = 0;
  keys.KeyState[kRight] = 0;
  keys.KeyState[kUp] = 0;
  keys.KeyState[kDown] = 0;
  keys.LastKey = 0;
}

void HoldBackHeldKeys(Keyboard& keys) {
  for (HeldKey& h : keys.held) h.typesNothing = true;
}

}  // namespace pm
