#pragma once
// The key state the loops poll: four arrow counters, the Z flag and the latest key typed.
#include <array>
#include <cstdint>

#include "platform/keys.h"

namespace pm {

// Indices into Keyboard::KeyState.
enum KeyIndex { kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kZ = 4 };

struct Keyboard {
  std::array<int16_t, 5> KeyState{};
  int16_t LastKey = 0;  // the key as it is, whatever game key a binding makes of it: name entry types it
};

// Picture1_KeyDown: the game key counts (arrows, stopping at 32767) or sets its flag (Z); the
// key as typed is remembered. A key no binding changes is both.
void KeyDown(Keyboard& keys, int16_t key, int16_t typed);
inline void KeyDown(Keyboard& keys, int16_t key) { KeyDown(keys, key, key); }
// Picture1_KeyUp: only Z matters.
void KeyUp(Keyboard& keys, int16_t key);
// Empties the arrow counters and LastKey; the Z flag survives.
void KeyClear(Keyboard& keys);

}  // namespace pm
