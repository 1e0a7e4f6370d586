#pragma once
// When name entry starts taking keys in a headless game.
#include <cstdint>

namespace pm::testing {

// The wipe of a 360 picture takes 121 steps of 10 ms; typing starts after it.
constexpr uint32_t kTypingStarts = 1300;

}  // namespace pm::testing
