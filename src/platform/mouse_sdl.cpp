// The left-button test answered from SDL's mouse state, which the event drain keeps up to date, or
// from a gamepad's South or Start button, which starts a game as the button does.
#include <SDL.h>

#include "platform/gamepads.h"
#include "platform/mouse.h"

bool isLeftButtonDown() {
  return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0 || gamepadHoldsStartButton();
}
