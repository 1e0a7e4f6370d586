#pragma once
// The key state the loops poll: four arrow counters, the Z flag and the latest key code.
#include <array>
#include <cstdint>

#include "platform/keys.h"

namespace pm {

// Indices into Keyboard::KeyState.
enum KeyIndex { kLeft = 0, kRight = 1, kUp = 2, kDown = 3, kZ = 4 };

struct Keyboard {
  std::array<int16_t, 5> KeyState{};
  int16_t LastKey = 0;
};

// Picture1_KeyDown: remembers the code; arrows count (stopping at 32767), Z sets its flag.
void KeyDown(Keyboard& keys, int16_t key);
// Picture1_KeyUp: only Z matters.
void KeyUp(Keyboard& keys, int16_t key);
// Empties the arrow counters and LastKey; the Z flag survives.
void KeyClear(Keyboard& keys);

}  // namespace pm
