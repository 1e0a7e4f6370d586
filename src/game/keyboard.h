#pragma once
// The key state the loops poll: four arrow counters, the Z flag and the latest key typed; and
// the keys held down now, so that a key held across the end of a game types nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/keys.h"

namespace pm {

// Indices into Keyboard::KeyState.
enum KeyIndex { kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kZ = 4 };

// A key down now, as its press came: the game key (its release names that one) and the key as
// typed; typesNothing once it was held back, until it is released.
struct HeldKey {
  int16_t key = 0;
  int16_t typed = 0;
  bool typesNothing = false;
};

struct Keyboard {
  std::array<int16_t, 5> KeyState{};
  int16_t LastKey = 0;  // the key as it is, whatever game key a binding makes of it: name entry types it
  // Every backend releases each key it pressed, the held ones too when the window loses the
  // keyboard, so a key stays here only while it is really down. No more than a keyboard holds
  // at once are kept: one beyond them types as any other.
  std::vector<HeldKey> held;
};

constexpr size_t kMostHeldKeys = 32;

// Picture1_KeyDown: the game key counts (arrows, stopping at 32767) or sets its flag (Z); the
// key as typed is remembered. A key no binding changes is both.
void KeyDown(Keyboard& keys, int16_t key, int16_t typed);
inline void KeyDown(Keyboard& keys, int16_t key) { KeyDown(keys, key, key); }
// Picture1_KeyUp: only Z matters.
void KeyUp(Keyboard& keys, int16_t key);
// Empties the arrow counters and LastKey; the Z flag survives.
void KeyClear(Keyboard& keys);
// The keys down now type nothing, their repeats neither, until each is released; a new press
// of one after that, or any other key, types as before. For a screen that takes a typed name
// where a key held for the game before it would otherwise type itself over and over.
void HoldBackHeldKeys(Keyboard& keys);

}  // namespace pm
