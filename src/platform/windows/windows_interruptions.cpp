// Holding off the console's requests to end the program: Ctrl+C, Ctrl+Break, the console
// window closed, log-off and shut-down. While held, a handler in front of every other one
// waits for the hold to end, then passes the request on to the handlers behind it, which end
// the program as they would have (after a close, log-off or shut-down handler returns, Windows
// ends the program anyway). A program that is killed outright cannot be held, as on any system.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/interruptions.h"

namespace pm {

namespace {

std::mutex holding;
std::condition_variable released;
int holders = 0;
std::atomic<bool> requested{false};  // a request is waiting for the hold to end

BOOL WINAPI WaitForTheHold(DWORD) {
  requested = true;
  std::unique_lock<std::mutex> lock(holding);
  released.wait(lock, [] { return holders == 0; });
  return FALSE;  // not handled here: the next handler takes it
}

}  // namespace

struct HeldInterruptions::Saved {};

HeldInterruptions::HeldInterruptions() : saved_(std::make_unique<Saved>()) {
  const std::lock_guard<std::mutex> lock(holding);
  // Nested holds, and holds in other threads, share the one handler.
  if (holders++ == 0) {
    requested = false;
    ::SetConsoleCtrlHandler(&WaitForTheHold, TRUE);
  }
}

HeldInterruptions::~HeldInterruptions() {
  {
    const std::lock_guard<std::mutex> lock(holding);
    if (--holders == 0) ::SetConsoleCtrlHandler(&WaitForTheHold, FALSE);
  }
  released.notify_all();
}

bool HeldInterruptions::Requested() const { return requested; }

}  // namespace pm
