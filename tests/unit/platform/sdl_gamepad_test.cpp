// Gamepads as keys, on SDL's virtual joystick under the dummy video driver: no hardware
// needed. A pad's moves reach the game exactly as the same moves on the keys do.
#include "platform/sdl/sdl_gamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_loop.h"
#include "platform/keys.h"
#include "platform/sdl/sdl_platform.h"
#include "support/environment.h"
#include "support/event_recorder.h"
#include "support/game_window.h"
#include "support/headless_game.h"

namespace pm {
namespace {

using Log = std::vector<std::string>;

TEST(StickAxis, OnePressPerPushWithADeadZone) {
  struct Step {
    int value;
    int side;
  };
  const Step steps[] = {
      {0, 0},      {8000, 0},  {15999, 0}, {16000, 1},  {32767, 1},  {20000, 1},  // pushed right, and further
      {12000, 1},  {9999, 0},  {16000, 1},  // back to the dead zone: released; pushed again
      {-32768, -1},                         // over to the left in one step
      {-10001, -1}, {-9000, 0}, {-15000, 0}, {-16000, -1}, {0, 0},
  };
  StickAxis axis;
  for (const Step& s : steps) EXPECT_EQ(axis.Move(s.value), s.side) << "at " << s.value;
}

class Gamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::SetEnvironment("SDL_VIDEODRIVER", "dummy");
    testing::SetEnvironment("SDL_AUDIODRIVER", "dummy");
    // SDL drops a pad's input while no window of the program has the keyboard, as a game
    // in the background should; the dummy driver's window never has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    try {
      platform = CreateSdlPlatform(testing::GameWindow());
    } catch (const std::exception& e) {
      GTEST_SKIP() << "no SDL dummy drivers here: " << e.what();
    }
    platform->window().SetEventSink(&sink);
    Pump();
    sink.log.clear();
  }
  void TearDown() override {
    Unplug();
    platform.reset();
  }

  // A pad with every button and axis a game controller has, as SDL's virtual joystick.
  void PlugIn() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index)) << "SDL maps a virtual pad by itself";
    joystick = SDL_JoystickOpen(index);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    Pump();
  }
  void Unplug() {
    if (joystick == nullptr) return;
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    SDL_JoystickDetachVirtual(index);
    Pump();
  }
  // While a pad is plugged in, one pass of the event pump reads it and hands on its moves.
  void Pump() { platform->window().DoEvents(); }
  void Button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
    Pump();
  }
  void Axis(SDL_GameControllerAxis a, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick, a, value);
    Pump();
  }
  void Key(SDL_Keycode key, SDL_Scancode scan, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scan;
    SDL_PushEvent(&e);
    Pump();
  }

  std::unique_ptr<Platform> platform;
  testing::EventRecorder sink;
  int index = -1;
  SDL_Joystick* joystick = nullptr;
};

TEST_F(Gamepads, APadsMovesGiveTheSinkCallsOfTheSameMovesOnKeys) {
  PlugIn();
  Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
  Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);  // the stick pushed right, further, and back
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -30000);  // up, then straight over to down
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 30000);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  Button(SDL_CONTROLLER_BUTTON_A, true);  // held as Z while the D-pad moves
  Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  Button(SDL_CONTROLLER_BUTTON_A, false);
  Button(SDL_CONTROLLER_BUTTON_START, true);
  Button(SDL_CONTROLLER_BUTTON_START, false);
  Button(SDL_CONTROLLER_BUTTON_B, true);
  Button(SDL_CONTROLLER_BUTTON_B, false);
  Button(SDL_CONTROLLER_BUTTON_Y, true);  // stands for no key
  const Log pad = sink.Take();

  Key(SDLK_LEFT, SDL_SCANCODE_LEFT, true);
  Key(SDLK_LEFT, SDL_SCANCODE_LEFT, false);
  Key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, true);
  Key(SDLK_RIGHT, SDL_SCANCODE_RIGHT, false);
  Key(SDLK_UP, SDL_SCANCODE_UP, true);
  Key(SDLK_UP, SDL_SCANCODE_UP, false);
  Key(SDLK_DOWN, SDL_SCANCODE_DOWN, true);
  Key(SDLK_DOWN, SDL_SCANCODE_DOWN, false);
  Key(SDLK_z, SDL_SCANCODE_Z, true);
  Key(SDLK_DOWN, SDL_SCANCODE_DOWN, true);
  Key(SDLK_DOWN, SDL_SCANCODE_DOWN, false);
  Key(SDLK_z, SDL_SCANCODE_Z, false);
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
  Key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
  Key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false);
  EXPECT_EQ(pad, sink.Take());
  EXPECT_EQ(pad.size(), 16u);
}

TEST_F(Gamepads, UnpluggedWithKeysHeldReleasesThemAndPlugsInAgain) {
  PlugIn();
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
  EXPECT_EQ(sink.Take(), (Log{"down 90", "down 37"}));
  Unplug();
  // Released in whatever order SDL settles the pad's last state; Z must not stay held.
  Log released = sink.Take();
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (Log{"up 37", "up 90"}));
  PlugIn();
  Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(sink.Take(), (Log{"down 38"}));
}

TEST_F(Gamepads, FedToAGameTheyMoveTheCursorAndRotate) {
  PlugIn();
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
  const Log move = sink.Take();
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 25000);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  const Log rotate = sink.Take();

  testing::HeadlessGame g;
  Session& s = g.session;
  StartGame(s, 7, *MakeLiveDriver(s));
  s.cursorColumn = 3;
  s.cursorRow = 3;
  const auto feed = [&s](const Log& log) {
    for (const std::string& e : log) {
      const auto key = static_cast<int16_t>(std::stoi(e.substr(e.find(' ') + 1)));
      if (e.starts_with("down")) s.OnKeyDown(key, key);
      if (e.starts_with("up")) s.OnKeyUp(key);
    }
  };
  feed(move);
  TakeInput(s);
  EXPECT_EQ(s.record.ReplayData[3600], 2) << "a move right";
  EXPECT_EQ(s.cursorColumn, 4);
  const Board before = s.board;
  feed(rotate);
  TakeInput(s);
  EXPECT_EQ(s.record.ReplayData[3600], 8) << "Z with Down: a rotation";
  EXPECT_NE(s.board, before);
}

}  // namespace
}  // namespace pm
