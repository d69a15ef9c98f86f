// The desktop drives the frames itself: one loop with no cap and no sleep, on the main thread.
#include "platform/frames.h"
#include "shell/game_state.h"

void driveFrames(void (*frame)(), void (*afterLastFrame)()) {
  while (!game.quitRequested) {
    frame();
  }
  afterLastFrame();
}
