// The player's square: moved by W, A, S and D, drawn, and counted into the score once a frame.
#pragma once

#include "shell/game_state.h"

// The player's per-frame behaviour, stored in `game.player.update` at start-up. Called by
// runPlayFrame once per play frame, after drawScore and before sweepBlocks. Moves the square by
// the keys held down (no clamping: the edge tests look at the position before the move), draws
// it in blue and adds one to `game.score`. Always returns 0.
int32_t updatePlayer(Entity& player);
