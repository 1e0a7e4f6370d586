// Holding off SIGHUP, SIGINT and SIGTERM. A handler that only notes the signal takes their
// place for the whole process (a signal may reach any thread); afterwards the old handlers
// come back and each noted signal is raised again. Holds may nest and may overlap in several
// threads: the first to start puts the handler in place, the last to end takes it away.
#include <signal.h>

#include <array>
#include <atomic>
#include <mutex>

#include "platform/interruptions.h"

namespace pm {

namespace {

constexpr std::array<int, 3> kSignals = {SIGHUP, SIGINT, SIGTERM};
std::array<std::atomic<bool>, 3> noted{};

// The holds alive in every thread, and the handlers the first of them put aside; the last one
// to end puts them back, so that holds in two threads (two saves at once) overlap safely.
std::mutex holding;
int holders = 0;                          // under holding
std::array<struct sigaction, 3> old{};    // under holding

void Note(int signal) {
  for (size_t i = 0; i < kSignals.size(); ++i)
    if (kSignals[i] == signal) noted[i] = true;
}

}  // namespace

struct HeldInterruptions::Saved {};

HeldInterruptions::HeldInterruptions() {
  const std::lock_guard<std::mutex> lock(holding);
  if (holders++ > 0) return;
  struct sigaction note {};
  note.sa_handler = &Note;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) {
    noted[i] = false;
    ::sigaction(kSignals[i], &note, &old[i]);
  }
}

HeldInterruptions::~HeldInterruptions() {
  const std::lock_guard<std::mutex> lock(holding);
  if (--holders > 0) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &old[i], nullptr);
  for (size_t i = 0; i < kSignals.size(); ++i)
    if (noted[i].exchange(false)) ::raise(kSignals[i]);
}

bool HeldInterruptions::Requested() const {
  for (const std::atomic<bool>& n : noted)
    if (n) return true;
  return false;
}

}  // namespace pm
