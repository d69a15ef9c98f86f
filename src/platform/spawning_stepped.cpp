// The block spawner stepped by the frame loop, for the web game built without threads: the page's
// one thread runs the frames and the spawner between them.
#include <SDL.h>

#include "platform/spawning.h"
#include "play/spawner.h"
#include "shell/game_state.h"

// No thread to start: the frames step the spawner instead.
std::thread startSpawning(std::function<void()>) {
  return std::thread();
}

// The frame's own time, so that the spawner and the frame agree on when the frame is. The whole
// seconds and the rest are turned into milliseconds apart: a counter that has run long may be too
// big for a double to hold exactly, and its lowest ticks would be lost.
void stepSpawning() {
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t seconds = game.nowCounter / frequency;
  const uint64_t rest = game.nowCounter % frequency;
  stepSpawner(static_cast<double>(seconds) * 1000.0 +
              static_cast<double>(rest) * 1000.0 / static_cast<double>(frequency));
}
