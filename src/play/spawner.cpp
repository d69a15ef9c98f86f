// The spawner thread that drops new blocks at random places along the top edge during play.
#include "play/spawner.h"

#include "play/blocks.h"

void seedRandom(uint32_t) {}

int32_t drawRandom() { return 0; }

Entity makeBlock(int32_t drawX, int32_t drawW, int32_t drawH) {
  return Entity{static_cast<float>(drawX % 600), 0.0f, drawW % 30 + 20, drawH % 30 + 20,
                updateBlock, false, false};
}

void spawnerLoop() {}

void wakeSpawner() {}
