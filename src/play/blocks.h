// The falling blocks: their per-frame fall, hit test and draw, and the sweep over the list.
#pragma once

#include "shell/game_state.h"

// A block's per-frame behaviour. Called only by sweepBlocks, with `blocksMutex` held. Moves the
// block down by `fallSpeed` × `frameSeconds`, sets `hit` if it now overlaps the player (as already
// moved this frame), draws it in white and sets `expired` once its top passes 601. Returns 0.
int32_t updateBlock(Entity& block);

// Called by runPlayFrame once per play frame, after the player's update and before
// advanceDifficulty; holds `blocksMutex` for the whole sweep. Visits the blocks oldest first:
// a block whose `hit` is set ends the game through endGame and stops the sweep; any other block
// is updated and removed in the same visit once expired, the rest keeping their order.
void sweepBlocks();
