// Keys and a mouse button that a test holds down, standing in for the real keyboard and mouse.
#include "support/fake_input.h"

#include <atomic>

#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "shell/game_state.h"

namespace {
std::string heldKeys;
std::atomic<bool> leftButtonHeld{false};
int keyQuestionsBeforeQuit = 0;
}  // namespace

void holdKeys(const std::string& characters) {
  heldKeys = characters;
}

void holdLeftButton(bool down) {
  leftButtonHeld = down;
}

void requestQuitAfterKeyQuestions(int questions) {
  keyQuestionsBeforeQuit = questions;
}

bool isCharKeyDown(char character) {
  // The question that uses up the count asks the loop to end after this frame.
  if (keyQuestionsBeforeQuit > 0 && --keyQuestionsBeforeQuit == 0) game.quitRequested = true;
  return heldKeys.find(character) != std::string::npos;
}

bool isLeftButtonDown() {
  return leftButtonHeld;
}
