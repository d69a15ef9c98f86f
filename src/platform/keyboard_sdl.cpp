// The key test answered from SDL's live keyboard state, for the key that types the character in
// the current keyboard layout, or from a gamepad that steers the same way.
#include <SDL.h>

#include "platform/gamepads.h"
#include "platform/keyboard.h"

bool isCharKeyDown(char character) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  SDL_Scancode scancode = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(character));
  const bool keyDown = scancode > SDL_SCANCODE_UNKNOWN && scancode < count && state[scancode] != 0;
  return keyDown || gamepadHoldsKey(character);
}
