// The key test answered by Windows: the virtual key that types the character in the current
// keyboard layout, and whether it is down at this instant; or a gamepad that steers the same way.
#include <windows.h>

#include <cstdint>

#include "platform/gamepads.h"
#include "platform/keyboard.h"

bool isCharKeyDown(char character) {
  // VkKeyScanA gives the virtual key in its low byte and the shift state in its high byte, or -1
  // when no key types the character; the 16-bit answer is widened with its sign, so -1 stays -1
  // and asks about no key. Bit 15 of GetAsyncKeyState's answer is "down now"; its low bit (pressed
  // since the last call) belongs to whichever program asked last and is ignored.
  const int virtualKey = static_cast<int16_t>(VkKeyScanA(character));
  const auto state = static_cast<uint16_t>(GetAsyncKeyState(virtualKey));
  return (state & 0x8000u) != 0 || gamepadHoldsKey(character);
}
