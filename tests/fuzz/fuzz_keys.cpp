// The key handlers fed with arbitrary key-down and key-up sequences: counters stay in
// 0..32767, the Z flag is 0 or 1, and a clear empties all but the flag.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "game/keyboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pm::Keyboard k;
  for (size_t i = 0; i + 2 < size; i += 3) {
    const auto key = static_cast<int16_t>(data[i + 1] | (data[i + 2] << 8));
    switch (data[i] % 4) {
      case 0:
      case 1: pm::KeyDown(k, key); break;
      case 2: pm::KeyUp(k, key); break;
      default: {
        const int16_t z = k.KeyState[pm::kZ];
        pm::KeyClear(k);
        PM_FUZZ_CHECK(k.KeyState[pm::kZ] == z && k.LastKey == 0);
      }
    }
    // Long runs of one arrow: the counter must stop at its maximum, not wrap.
    if (data[i] == 0xFF) {
      for (int n = 0; n < 40000; ++n) pm::KeyDown(k, pm::kKeyLeft);
      PM_FUZZ_CHECK(k.KeyState[pm::kLeft] == 32767);
    }
    for (int j = 0; j < 4; ++j) PM_FUZZ_CHECK(k.KeyState[static_cast<size_t>(j)] >= 0);
    PM_FUZZ_CHECK(k.KeyState[pm::kZ] == 0 || k.KeyState[pm::kZ] == 1);
  }
  return 0;
}
