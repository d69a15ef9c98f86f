// The player's square: moved by W, A, S and D, drawn, and counted into the score once a frame.
#include "play/player.h"

int32_t updatePlayer(Entity&) {
  game.score = wrappingAdd(game.score, 1);
  return 0;
}
