// Gamepads steering and starting the real game: virtual pads plugged in, held and pulled out while
// the game's own start-up, keyboard and mouse answers and frames run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "shell/lifecycle.h"

namespace {

// A pad as SDL's virtual joystick: a game controller with every button and axis of SDL's layout.
// The test holds a handle of its own to press and push it; the game takes its own.
struct Pad {
  SDL_Joystick* joystick = nullptr;

  void press(SDL_GameControllerButton button, bool down = true) const {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0), 0) << SDL_GetError();
  }
  void push(SDL_GameControllerAxis axis, Sint16 value) const {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick, axis, value), 0) << SDL_GetError();
  }
  void letGo() const {
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
      press(static_cast<SDL_GameControllerButton>(button), false);
    }
    push(SDL_CONTROLLER_AXIS_LEFTX, 0);
    push(SDL_CONTROLLER_AXIS_LEFTY, 0);
  }
};

Pad plugIn(SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
  SDL_VirtualJoystickDesc description{};
  description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  description.type = static_cast<Uint16>(type);
  description.naxes = SDL_CONTROLLER_AXIS_MAX;
  description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  description.name = "Test pad";
  const int index = SDL_JoystickAttachVirtualEx(&description);
  EXPECT_GE(index, 0) << SDL_GetError();
  Pad pad{SDL_JoystickOpen(index)};
  EXPECT_NE(pad.joystick, nullptr) << SDL_GetError();
  return pad;
}

void pullOut(Pad& pad) {
  const SDL_JoystickID id = SDL_JoystickInstanceID(pad.joystick);
  SDL_JoystickClose(pad.joystick);
  pad.joystick = nullptr;
  for (int index = 0; index < SDL_NumJoysticks(); ++index) {
    if (SDL_JoystickGetDeviceInstanceID(index) == id) {
      ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
      return;
    }
  }
  FAIL() << "the pad was not connected";
}

// What a frame's event drain does before the game asks: brings the pads' state up to date.
void drainEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
  }
}

// The steering keys held now, in the order "wasd".
std::string heldKeys() {
  std::string held;
  for (char key : std::string("wasd")) {
    if (isCharKeyDown(key)) held.push_back(key);
  }
  return held;
}

// One play step of the player's own update, 10 ms long; returns how far it moved on each axis.
SDL_FPoint stepPlayer() {
  const SDL_FPoint before{game.player.x, game.player.y};
  game.frameSeconds = 0.01;
  game.player.update(game.player);
  return {game.player.x - before.x, game.player.y - before.y};
}

class Gamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL takes a pad's presses only while one of the game's windows has the keyboard focus, and
    // the dummy video driver's window never gets it; a player's window has it while played.
    SDL_setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
    ASSERT_TRUE(startUp());
  }
  void TearDown() override {
    for (Pad* pad : {&first, &second}) {
      if (pad->joystick != nullptr) pullOut(*pad);
    }
    game.quitRequested = true;
    runFrameLoop();
    shutDown();
  }
  Pad first;
  Pad second;
};

TEST_F(Gamepads, DpadAndLeftStickHoldTheKeysOfTheirWay) {
  first = plugIn();
  struct Case {
    const char* what;
    int button;  // SDL_CONTROLLER_BUTTON_INVALID: none
    Sint16 x, y;
    const char* held;
  };
  constexpr int none = SDL_CONTROLLER_BUTTON_INVALID;
  const Case cases[] = {
      {"nothing held", none, 0, 0, ""},
      {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, 0, 0, "w"},
      {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 0, "a"},
      {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 0, "s"},
      {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0, "d"},
      {"stick right, all the way", none, 32767, 0, "d"},
      {"stick left, all the way", none, -32768, 0, "a"},
      {"stick up, all the way", none, 0, -32768, "w"},
      {"stick down, all the way", none, 0, 32767, "s"},
      {"stick up and left", none, -24000, -24000, "wa"},
      {"stick down and right", none, 24000, 24000, "sd"},
      {"stick just short of half right", none, 16383, 0, ""},
      {"stick just past half right", none, 16400, 0, "d"},
      {"stick just short of half up", none, 0, -16383, ""},
      {"stick past half down, under half left", none, -16000, 20000, "s"},
      {"d-pad up, stick right", SDL_CONTROLLER_BUTTON_DPAD_UP, 30000, 0, "wd"},
      {"the South button steers nowhere", SDL_CONTROLLER_BUTTON_A, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    first.letGo();
    if (c.button != none) first.press(static_cast<SDL_GameControllerButton>(c.button));
    first.push(SDL_CONTROLLER_AXIS_LEFTX, c.x);
    first.push(SDL_CONTROLLER_AXIS_LEFTY, c.y);
    drainEvents();
    EXPECT_EQ(heldKeys(), c.held);
  }
}

TEST_F(Gamepads, SouthOrStartHeldStartsAGameAsTheLeftButtonDoes) {
  first = plugIn();
  struct Case {
    SDL_GameControllerButton button;
    bool starts;
  };
  const Case cases[] = {
      {SDL_CONTROLLER_BUTTON_A, true},     {SDL_CONTROLLER_BUTTON_START, true},
      {SDL_CONTROLLER_BUTTON_B, false},    {SDL_CONTROLLER_BUTTON_X, false},
      {SDL_CONTROLLER_BUTTON_BACK, false}, {SDL_CONTROLLER_BUTTON_DPAD_UP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
    first.letGo();
    first.press(c.button);
    drainEvents();
    EXPECT_EQ(isLeftButtonDown(), c.starts);
    // The game-over screen's own frame, as the loop runs it.
    game.gameOver = true;
    runGameOverFrame();
    EXPECT_EQ(game.gameOver, !c.starts);
  }
}

TEST_F(Gamepads, APadSteersTheSquareAndLettingGoStopsIt) {
  first = plugIn();
  first.press(SDL_CONTROLLER_BUTTON_A);
  drainEvents();
  runGameOverFrame();
  ASSERT_FALSE(game.gameOver);
  first.letGo();

  first.press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  drainEvents();
  SDL_FPoint moved = stepPlayer();
  EXPECT_FLOAT_EQ(moved.x, 5.0f);
  EXPECT_FLOAT_EQ(moved.y, 0.0f);

  first.letGo();
  first.push(SDL_CONTROLLER_AXIS_LEFTY, 32767);
  drainEvents();
  moved = stepPlayer();
  EXPECT_FLOAT_EQ(moved.x, 0.0f);
  EXPECT_FLOAT_EQ(moved.y, 5.0f);

  first.letGo();
  drainEvents();
  moved = stepPlayer();
  EXPECT_FLOAT_EQ(moved.x, 0.0f);
  EXPECT_FLOAT_EQ(moved.y, 0.0f);
}

TEST_F(Gamepads, APadPluggedInMidGameSteersAtOnceAndPulledOutLetsGo) {
  game.gameOver = false;
  first = plugIn();
  first.press(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  drainEvents();
  EXPECT_EQ(heldKeys(), "a");
  EXPECT_FLOAT_EQ(stepPlayer().x, -5.0f);

  // Pulled out while its d-pad is held: nothing stays held, and the square stops.
  pullOut(first);
  drainEvents();
  EXPECT_EQ(heldKeys(), "");
  EXPECT_FLOAT_EQ(stepPlayer().x, 0.0f);

  // Another pad plugged in afterwards is taken just the same.
  second = plugIn();
  second.press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  drainEvents();
  EXPECT_EQ(heldKeys(), "s");
}

TEST_F(Gamepads, EveryConnectedPadSteersAndAJoystickThatIsNoPadChangesNothing) {
  first = plugIn();
  second = plugIn();
  second.press(SDL_CONTROLLER_BUTTON_DPAD_UP);
  first.push(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  drainEvents();
  EXPECT_EQ(heldKeys(), "wd");

  first.letGo();
  second.letGo();
  // A flight stick SDL has no pad layout for: its first button and axes ask nothing of the game.
  Pad stick = plugIn(SDL_JOYSTICK_TYPE_FLIGHT_STICK);
  ASSERT_FALSE(SDL_IsGameController(SDL_NumJoysticks() - 1));
  stick.press(static_cast<SDL_GameControllerButton>(0));
  stick.push(static_cast<SDL_GameControllerAxis>(0), 32767);
  stick.push(static_cast<SDL_GameControllerAxis>(1), 32767);
  drainEvents();
  EXPECT_EQ(heldKeys(), "");
  EXPECT_FALSE(isLeftButtonDown());
  pullOut(stick);
}

}  // namespace
