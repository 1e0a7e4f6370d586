#pragma once
// Gamepads through SDL's game controller layer and its built-in mapping database, plugged in
// and out at any time. A pad stands for keys: the D-pad and the left stick for the arrows,
// South (A, Cross) for Z, Start for Enter, East (B, Circle) for Backspace.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pm {

// One axis of a stick as two keys: pushed past the dead zone is a press of the key for that
// side, coming back (or crossing to the other side) its release. Pushing further, or
// wobbling near the edge, presses nothing more: one push is one press.
class StickAxis {
 public:
  static constexpr int kPress = 16000;    // about half way
  static constexpr int kRelease = 10000;  // a little back towards the centre
  // The side the stick is on after this position: -1, 0 or +1.
  int Move(int value);
  int Side() const { return side_; }

 private:
  int side_ = 0;
};

class SdlGamepads {
 public:
  // Reports a key press (down) or release of the key a pad stands for.
  using KeyOut = std::function<void(int16_t key, bool down)>;

  // Starts SDL's game controller layer; without it (no joystick support) there are simply
  // no pads. Pads already plugged in arrive as events like those plugged in later.
  SdlGamepads();
  ~SdlGamepads();
  SdlGamepads(const SdlGamepads&) = delete;
  SdlGamepads& operator=(const SdlGamepads&) = delete;

  // Reads the pads (and looks for new ones) on every call while one is plugged in: the event
  // pump then runs at least every 10 ms, so a pad's moves come well within the game's 50 ms
  // frame. With none plugged in there is nothing to read, and new pads are looked for only
  // every half second, however often the pump runs: a pad plugged in is taken up within half
  // a second, and an idle pump costs nothing here.
  void Poll();

  // Handles a pad's event (plugging, buttons, axes); false for events that are not a pad's.
  // A pad unplugged with keys still held releases them.
  bool Handle(const SDL_Event& e, const KeyOut& out);
  size_t Count() const { return pads_.size(); }

 private:
  // What on a pad can be held, each standing for one key.
  enum Source { kDpadLeft, kDpadRight, kDpadUp, kDpadDown, kSouth, kStart, kEast,
                kStickLeft, kStickRight, kStickUp, kStickDown, kSources };
  struct ControllerCloser {
    void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
  };
  struct Pad {
    SDL_JoystickID id = -1;
    std::unique_ptr<SDL_GameController, ControllerCloser> controller;
    std::array<bool, kSources> held{};
    StickAxis x, y;
  };
  Pad* Find(SDL_JoystickID id);
  static void Set(Pad& pad, Source source, bool down, const KeyOut& out);
  static void MoveStick(Pad& pad, StickAxis& axis, int value, Source negative, Source positive, const KeyOut& out);

  static constexpr uint64_t kLookForPadsMs = 500;

  bool subsystem_ = false;
  uint64_t nextLookMs_ = 0;  // with no pad plugged in, when to look for new ones again
  std::vector<Pad> pads_;
};

}  // namespace pm
