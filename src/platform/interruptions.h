#pragma once
// Holding off the requests to end the program (hang-up, interrupt, terminate) while a step
// that must not be cut short runs; one implementation per operating system.
#include <memory>

namespace pm {

// While one lives, those requests wait; when it goes, the ones that came meanwhile take
// effect as they would have (ending the program, or whatever handler was in place).
class HeldInterruptions {
 public:
  HeldInterruptions();
  ~HeldInterruptions();
  HeldInterruptions(const HeldInterruptions&) = delete;
  HeldInterruptions& operator=(const HeldInterruptions&) = delete;

  // Whether a request came while held, for a step that can finish early when asked to end.
  bool Requested() const;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace pm
