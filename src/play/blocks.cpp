// The falling blocks: their per-frame fall, hit test and draw, and the sweep over the list.
#include "play/blocks.h"

#include "play/game_cycle.h"

namespace {

// A block whose top edge is below this line has left the playfield; the line itself is inside.
constexpr float kExpiryLine = 601.0f;

}  // namespace

int32_t updateBlock(Entity& block) {
  const double fall = static_cast<double>(static_cast<float>(game.fallSpeed)) * game.frameSeconds;
  block.y = static_cast<float>(static_cast<double>(block.y) + fall);

  // Strict on all four sides: squares that only share an edge have not touched.
  const Entity& player = game.player;
  if (player.x + static_cast<float>(player.w) > block.x &&
      block.x + static_cast<float>(block.w) > player.x &&
      player.y + static_cast<float>(player.h) > block.y &&
      block.y + static_cast<float>(block.h) > player.y) {
    block.hit = true;
  }

  SDL_SetRenderDrawColor(game.renderer, 255, 255, 255, 0);
  const SDL_Rect rect{static_cast<int>(block.x), static_cast<int>(block.y), block.w, block.h};
  SDL_RenderFillRect(game.renderer, &rect);

  if (block.y > kExpiryLine) {
    block.expired = true;
  }
  return 0;
}

void sweepBlocks() {
  // Held for the whole sweep, endGame included, so an append never lands between two visits and
  // the list is never reallocated under the loop.
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  std::vector<Entity>& blocks = game.blocks;
  std::size_t i = 0;
  while (i < blocks.size()) {
    Entity& block = blocks[i];
    // The hit was found by last frame's update; acting on it now leaves that frame as it was drawn.
    if (block.hit) {
      endGame();
      return;
    }
    if (block.update(block) != 0) {
      block.expired = true;
    }
    if (block.expired) {
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}
