// What the tests read of the falling blocks, taken under the lock as the spawner appends to them.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "shell/game_state.h"

// How many blocks there are now.
inline size_t blockCount() {
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  return game.blocks.size();
}

// A copy of the blocks as they are now.
inline std::vector<Entity> blocksNow() {
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  return game.blocks;
}
