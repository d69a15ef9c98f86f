// The frame loop: timing, the event drain, and the choice between a play frame and a game-over
// frame.
#include "shell/frame_loop.h"

#include <SDL.h>

#include "draw/glow_layer.h"
#include "draw/text_overlay.h"
#include "platform/frames.h"
#include "platform/mouse.h"
#include "platform/spawning.h"
#include "play/blocks.h"
#include "play/game_cycle.h"
#include "play/spawner.h"
#include "shell/game_state.h"

double computeFrameSeconds(uint64_t prevCounter, uint64_t nowCounter, uint64_t frequency) {
  const uint64_t ticks = nowCounter - prevCounter;
  const uint64_t scaled = ticks * 1000u;
  return (static_cast<double>(scaled) / static_cast<double>(frequency)) * 0.001;
}

void runPlayFrame() {
  drawGlowLayer();
  drawScore();
  game.player.update(game.player);
  sweepBlocks();
  advanceDifficulty();
  clearGlowLayer();
}

void runGameOverFrame() {
  drawGameOverScreen();
  if (isLeftButtonDown()) {
    startGame();
  }
}

void runFrame() {
  game.prevCounter = game.nowCounter;
  game.nowCounter = SDL_GetPerformanceCounter();
  game.frameSeconds =
      computeFrameSeconds(game.prevCounter, game.nowCounter, SDL_GetPerformanceFrequency());
  // With this frame's time, before anything else of the frame, so that where the frames step the
  // spawner the blocks owed until now are in the list this frame moves and draws.
  stepSpawning();

  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      game.quitRequested = true;
    }
  }

  SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
  SDL_RenderClear(game.renderer);
  if (!game.gameOver) {
    runPlayFrame();
  } else {
    runGameOverFrame();
  }
  SDL_RenderPresent(game.renderer);
}

namespace {

void (*afterFrameLoop)() = nullptr;

void endFrameLoop() {
  wakeSpawner();
  if (afterFrameLoop != nullptr) afterFrameLoop();
}

}  // namespace

void runFrameLoop(void (*afterLastFrame)()) {
  afterFrameLoop = afterLastFrame;
  driveFrames(runFrame, endFrameLoop);
}
