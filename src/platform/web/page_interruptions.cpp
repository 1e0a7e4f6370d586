// A page has no requests to end it that could be held off: the browser closes a page without
// asking it. A save cut short that way is finished at the next start, as after a power cut.
#include "platform/interruptions.h"

namespace pm {

struct HeldInterruptions::Saved {};

HeldInterruptions::HeldInterruptions() = default;
HeldInterruptions::~HeldInterruptions() = default;
bool HeldInterruptions::Requested() const { return false; }

}  // namespace pm
