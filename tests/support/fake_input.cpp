// Keys and a mouse button that a test holds down, standing in for the real keyboard and mouse.
#include "support/fake_input.h"

#include <atomic>

#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace {
std::string heldKeys;
std::atomic<bool> leftButtonHeld{false};
}  // namespace

void holdKeys(const std::string& characters) { heldKeys = characters; }

void holdLeftButton(bool down) { leftButtonHeld = down; }

bool isCharKeyDown(char character) { return heldKeys.find(character) != std::string::npos; }

bool isLeftButtonDown() { return leftButtonHeld; }
