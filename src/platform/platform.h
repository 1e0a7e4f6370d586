#pragma once
// Everything the game asks of the operating system, behind one object.
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace pm {

// A platform step that failed; the message names the step.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Clock& clock() = 0;
  virtual Window& window() = 0;
  virtual Audio& audio() = 0;
  virtual const Font& font() = 0;
  virtual Files& files() = 0;
};

}  // namespace pm
