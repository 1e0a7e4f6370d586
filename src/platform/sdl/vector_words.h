#pragma once
// Four 32-bit pixels at a time in the compiler's portable vector type (GCC and Clang): the
// pixel loops that run every frame go several times faster than one word at a time.
#include <SDL.h>

#include <cstring>

namespace pm {

using Words4 = Uint32 __attribute__((vector_size(16)));

inline Words4 Load4(const Uint32* p) {
  Words4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(Uint32* p, Words4 v) { std::memcpy(p, &v, sizeof v); }

}  // namespace pm
