// The gamepads through SDL's game-controller API, which maps every known pad onto one layout:
// evdev on Linux, XInput and the other Windows drivers, and the Gamepad API in a browser.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/gamepads.h"

namespace {

bool started = false;
std::vector<SDL_GameController*> pads;

// Set by the event watch when a pad comes or goes; the pads are taken or let go on the main thread,
// at the next question, since SDL may run a watch on whichever thread pushed the event.
std::atomic<bool> padsChanged{false};

// Half the stick's travel: a stick pushed further than this on an axis holds that way.
constexpr Sint16 kHalfTravel = SDL_JOYSTICK_AXIS_MAX / 2;

int SDLCALL watchPads(void*, SDL_Event* event) {
  if (event->type == SDL_CONTROLLERDEVICEADDED || event->type == SDL_CONTROLLERDEVICEREMOVED ||
      event->type == SDL_JOYDEVICEADDED || event->type == SDL_JOYDEVICEREMOVED) {
    padsChanged = true;
  }
  return 1;
}

bool isOpen(SDL_JoystickID id) {
  return std::any_of(pads.begin(), pads.end(), [id](SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
  });
}

// Lets go of the pads that were pulled out and takes every game controller not yet taken. A pad
// that cannot be opened is left out; the others go on as before.
void takeConnectedPads() {
  pads.erase(std::remove_if(pads.begin(), pads.end(),
                            [](SDL_GameController* pad) {
                              if (SDL_GameControllerGetAttached(pad)) return false;
                              SDL_GameControllerClose(pad);
                              return true;
                            }),
             pads.end());
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    if (!SDL_IsGameController(index) || isOpen(SDL_JoystickGetDeviceInstanceID(index))) continue;
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    if (pad != nullptr) pads.push_back(pad);
  }
}

void refreshPads() {
  if (started && padsChanged.exchange(false)) takeConnectedPads();
}

bool holds(SDL_GameController* pad, char character) {
  const Sint16 x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  const Sint16 y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  switch (character) {
    case 'w':
      return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP) || y < -kHalfTravel;
    case 's':
      return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN) || y > kHalfTravel;
    case 'a':
      return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT) || x < -kHalfTravel;
    case 'd':
      return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) || x > kHalfTravel;
    default:
      return false;
  }
}

}  // namespace

void startGamepads() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) < 0) {
    std::fprintf(stderr, "quenly2: gamepads cannot be used: %s\n", SDL_GetError());
    return;
  }
  started = true;
  SDL_AddEventWatch(watchPads, nullptr);
  takeConnectedPads();
}

void stopGamepads() {
  if (!started) return;
  SDL_DelEventWatch(watchPads, nullptr);
  for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
  pads.clear();
  padsChanged = false;
  started = false;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool gamepadHoldsKey(char character) {
  refreshPads();
  return std::any_of(pads.begin(), pads.end(),
                     [character](SDL_GameController* pad) { return holds(pad, character); });
}

bool gamepadHoldsStartButton() {
  refreshPads();
  return std::any_of(pads.begin(), pads.end(), [](SDL_GameController* pad) {
    return SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) ||
           SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_START);
  });
}
