#pragma once
// The server's one clock: the system's time, from which every time the server stores or
// compares is taken. A shift moves it for the tests, which play a game of three minutes in
// milliseconds; the program itself never shifts it.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace pm::server {

class ServerClock {
 public:
  std::chrono::system_clock::time_point Now() const {
    return std::chrono::system_clock::now() + std::chrono::milliseconds(shiftMs_.load(std::memory_order_relaxed));
  }
  // Milliseconds since the epoch, the form the server hands the database.
  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  }
  // Moves the clock by the given time (back when negative); for tests in the same process.
  void Shift(std::chrono::milliseconds by) { shiftMs_.fetch_add(by.count(), std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> shiftMs_{0};
};

}  // namespace pm::server
