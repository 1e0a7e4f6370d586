#include "platform/sdl/sdl_gamepad.h"

#include <algorithm>

#include "platform/keys.h"

namespace pm {

namespace {

constexpr std::array<int16_t, 11> kSourceKey = {kKeyLeft,  kKeyRight, kKeyUp,   kKeyDown, kKeyZ,   kKeyEnter,
                                                kKeyBackspace, kKeyLeft, kKeyRight, kKeyUp, kKeyDown};

}  // namespace

int StickAxis::Move(int value) {
  if (side_ == 0) {
    if (value >= kPress) side_ = 1;
    if (value <= -kPress) side_ = -1;
  } else if (side_ * value < kRelease) {
    // Back in the dead zone, or over to the other side in one step.
    side_ = value >= kPress ? 1 : value <= -kPress ? -1 : 0;
  }
  return side_;
}

SdlGamepads::SdlGamepads() {
  // Buttons by where they sit, not by what is printed on them: South is A on one pad and B
  // on another.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // Read by Poll, not on every pump of the event queue.
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  subsystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

SdlGamepads::~SdlGamepads() {
  pads_.clear();  // closed before the subsystem goes
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::Poll() {
  if (!subsystem_) return;
  if (pads_.empty()) {
    // SDL's ticks are 64 bits: they never wrap.
    const uint64_t now = SDL_GetTicks64();
    if (now < nextLookMs_) return;
    nextLookMs_ = now + kLookForPadsMs;
  }
  // Reading the pads is also where SDL looks for new ones: those it finds arrive as events.
  SDL_GameControllerUpdate();
}

SdlGamepads::Pad* SdlGamepads::Find(SDL_JoystickID id) {
  const auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  return it == pads_.end() ? nullptr : &*it;
}

void SdlGamepads::Set(Pad& pad, Source source, bool down, const KeyOut& out) {
  bool& held = pad.held[static_cast<size_t>(source)];
  if (held == down) return;
  held = down;
  out(kSourceKey[static_cast<size_t>(source)], down);
}

void SdlGamepads::MoveStick(Pad& pad, StickAxis& axis, int value, Source negative, Source positive,
                            const KeyOut& out) {
  const int side = axis.Move(value);
  // The old side's release comes before the new side's press, as with two keys.
  if (side != -1) Set(pad, negative, false, out);
  if (side != 1) Set(pad, positive, false, out);
  if (side == -1) Set(pad, negative, true, out);
  if (side == 1) Set(pad, positive, true, out);
}

bool SdlGamepads::Handle(const SDL_Event& e, const KeyOut& out) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);  // which: the device index
      if (c == nullptr) return true;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      if (Find(id) != nullptr) {
        SDL_GameControllerClose(c);  // already open: SDL counts the second open
        return true;
      }
      Pad pad;
      pad.id = id;
      pad.controller.reset(c);
      pads_.push_back(std::move(pad));
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {  // which: the instance id
      Pad* pad = Find(e.cdevice.which);
      if (pad == nullptr) return true;
      for (int s = 0; s < kSources; ++s) Set(*pad, static_cast<Source>(s), false, out);
      pads_.erase(pads_.begin() + (pad - pads_.data()));
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Pad* pad = Find(e.cbutton.which);
      if (pad == nullptr) return true;
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: Set(*pad, kDpadLeft, down, out); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: Set(*pad, kDpadRight, down, out); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: Set(*pad, kDpadUp, down, out); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: Set(*pad, kDpadDown, down, out); break;
        case SDL_CONTROLLER_BUTTON_A: Set(*pad, kSouth, down, out); break;
        case SDL_CONTROLLER_BUTTON_B: Set(*pad, kEast, down, out); break;
        case SDL_CONTROLLER_BUTTON_START: Set(*pad, kStart, down, out); break;
        default: break;
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad* pad = Find(e.caxis.which);
      if (pad == nullptr) return true;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) MoveStick(*pad, pad->x, e.caxis.value, kStickLeft, kStickRight, out);
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) MoveStick(*pad, pad->y, e.caxis.value, kStickUp, kStickDown, out);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMAPPED:
      return true;
    default:
      return false;
  }
}

}  // namespace pm
