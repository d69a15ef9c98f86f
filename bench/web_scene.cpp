// A scene the page benchmark holds on screen in a web game built for it alone: a fixed set of
// blocks the player never meets, put back again and again while play runs.
#include <emscripten.h>

#include <cstdint>
#include <mutex>

#include "play/blocks.h"
#include "play/spawner.h"
#include "shell/game_state.h"

namespace {

// The spawner's generator formula with a state of its own: the game's generator belongs to the
// spawner's thread.
uint32_t sceneState = 0;
int32_t sceneRandom() {
  sceneState = sceneState * 1103515245u + 12345u;
  return static_cast<int32_t>((sceneState >> 16) & 0x7fffu);
}

// True when the block, or the block fallen a further `fall` pixels, would overlap the player.
bool meetsPlayer(const Entity& block, float fall) {
  const Entity& player = game.player;
  return player.x + static_cast<float>(player.w) > block.x &&
         block.x + static_cast<float>(block.w) > player.x &&
         player.y + static_cast<float>(player.h) > block.y &&
         block.y + fall + static_cast<float>(block.h) > player.y;
}

}  // namespace

// Called by the benchmark's script in the page, between frames, a few times a second during play:
// replaces the blocks with `blockCount` blocks made as the spawner makes them from a fixed seed,
// each placed somewhere down the playfield clear of the player (and of where it would fall in the
// next half second), and puts the fall speed back to its first value. Blocks the spawner appended
// since the last call go too, before they can reach the player.
extern "C" EMSCRIPTEN_KEEPALIVE void quenly2HoldScene(int32_t blockCount) {
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  game.blocks.clear();
  game.fallSpeed = 200;
  sceneState = 20240613u;
  while (static_cast<int32_t>(game.blocks.size()) < blockCount) {
    const int32_t drawX = sceneRandom();
    const int32_t drawW = sceneRandom();
    const int32_t drawH = sceneRandom();
    Entity block = makeBlock(drawX, drawW, drawH);
    block.y = static_cast<float>(sceneRandom() % 560);
    if (!meetsPlayer(block, 150.0f)) game.blocks.push_back(block);
  }
}
