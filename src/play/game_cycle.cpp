// The cycle between play and the game-over screen, and the difficulty that rises during play.
#include "play/game_cycle.h"

#include "play/spawner.h"
#include "shell/game_state.h"

void endGame() {
  game.gameOver = true;
  game.player.y = 300.0f;
  game.player.x = 300.0f;
  game.blocks.clear();
  game.spawnIntervalMs = 100;
  game.fallSpeed = 200;
  Mix_PauseMusic();
}

void startGame() {
  game.score = 0;
  game.gameOver = false;
  wakeSpawner();
  Mix_PlayMusic(game.music, -1);
}

void advanceDifficulty() {
  game.rampTimer = static_cast<float>(static_cast<double>(game.rampTimer) + game.frameSeconds);
  if (game.rampTimer >= 2.0f) {
    const int32_t interval = game.spawnIntervalMs.load();
    if (interval >= 81) {
      game.spawnIntervalMs.store(interval - 1);
    }
    game.fallSpeed = wrappingAdd(game.fallSpeed, 20);
    game.rampTimer = 0.0f;
  }
}
