// Requests to end the program held off during a save, on POSIX systems: holds overlap when two
// saves run at once, and a request that comes while any hold lives waits for the last one.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "platform/interruptions.h"

namespace pm {
namespace {

std::atomic<int> terminations{0};
void CountTermination(int) { ++terminations; }

// SIGTERM counted instead of ending the test program, and the old handler back afterwards.
struct CountedTermination {
  struct sigaction old {};
  CountedTermination() {
    struct sigaction count {};
    count.sa_handler = &CountTermination;
    sigemptyset(&count.sa_mask);
    ::sigaction(SIGTERM, &count, &old);
    terminations = 0;
  }
  ~CountedTermination() { ::sigaction(SIGTERM, &old, nullptr); }
};

TEST(HeldInterruptions, ARequestWaitsForTheLastOfOverlappingHolds) {
  CountedTermination counted;
  std::optional<HeldInterruptions> first, second;
  first.emplace();
  second.emplace();
  first.reset();  // the first save ends while the second goes on
  ::raise(SIGTERM);
  EXPECT_EQ(terminations, 0) << "still held by the second";
  second.reset();
  EXPECT_EQ(terminations, 1) << "taken up when the last hold ends";

  // And the handler is back: a request with no hold acts at once.
  ::raise(SIGTERM);
  EXPECT_EQ(terminations, 2);
}

}  // namespace
}  // namespace pm
