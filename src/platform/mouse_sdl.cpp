// The left-button test answered from SDL's mouse state, which the event drain keeps up to date.
#include <SDL.h>

#include "platform/mouse.h"

bool isLeftButtonDown() { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; }
