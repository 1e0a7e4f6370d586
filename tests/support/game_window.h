#pragma once
// The SDL window options the game opens its window with: its caption and client size.
#include "platform/sdl/sdl_platform.h"
#include "present/screen.h"

namespace pm::testing {

inline SdlWindowOptions GameWindow() {
  SdlWindowOptions options;
  options.caption = kGameCaption;
  options.clientWidth = kClientWidth;
  options.clientHeight = kClientHeight;
  return options;
}

}  // namespace pm::testing
