#pragma once
// SDL's keys in the platform's key codes.
#include <cstdint>

namespace pm {

// The key code of an SDL key code and scan code; kKeyNone for keys the game has no code for.
int16_t VirtualKeyFromSdl(int sdlKeycode, int sdlScancode);

}  // namespace pm
