// Holding off SIGHUP, SIGINT and SIGTERM. A handler that only notes the signal takes their
// place for the whole process (a signal may reach any thread); afterwards the old handlers
// come back and each noted signal is raised again.
#include <signal.h>

#include <array>
#include <atomic>

#include "platform/interruptions.h"

namespace pm {

namespace {

constexpr std::array<int, 3> kSignals = {SIGHUP, SIGINT, SIGTERM};
std::array<std::atomic<bool>, 3> noted{};
std::atomic<int> holders{0};

void Note(int signal) {
  for (size_t i = 0; i < kSignals.size(); ++i)
    if (kSignals[i] == signal) noted[i] = true;
}

}  // namespace

struct HeldInterruptions::Saved {
  std::array<struct sigaction, 3> old{};
  bool outermost = false;
};

HeldInterruptions::HeldInterruptions() : saved_(std::make_unique<Saved>()) {
  // Nested holds leave the handlers to the outermost one.
  saved_->outermost = holders.fetch_add(1) == 0;
  if (!saved_->outermost) return;
  struct sigaction note {};
  note.sa_handler = &Note;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) {
    noted[i] = false;
    ::sigaction(kSignals[i], &note, &saved_->old[i]);
  }
}

HeldInterruptions::~HeldInterruptions() {
  holders.fetch_sub(1);
  if (!saved_->outermost) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &saved_->old[i], nullptr);
  for (size_t i = 0; i < kSignals.size(); ++i)
    if (noted[i].exchange(false)) ::raise(kSignals[i]);
}

}  // namespace pm
