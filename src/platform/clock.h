#pragma once
#include <cstdint>

namespace pm {

// 32-bit millisecond ticks that wrap about every 49.7 days, and a sleep.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t GetTickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// Milliseconds from deadline to now across the 32-bit wrap: the unsigned difference read as
// signed, so a wrap neither stalls nor ends a wait.
inline int32_t TicksSince(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline);
}

}  // namespace pm
