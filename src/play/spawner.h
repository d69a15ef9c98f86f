// The spawner thread that drops new blocks at random places along the top edge during play.
#pragma once

#include <cstdint>

#include "shell/game_state.h"

// Seeds the game's one random generator. Called once by start-up, before the spawner starts.
void seedRandom(uint32_t seed);

// One draw from the game's random generator: spread evenly over 0..32767 at least. Only the
// spawner thread draws once the game runs.
int32_t drawRandom();

// Builds a new block from three draws, taken in the order x, w, h: x = first % 600, w and h =
// 20 + draw % 30, on the top edge, updated by updateBlock. Pure: no lock, no thread.
Entity makeBlock(int32_t drawX, int32_t drawW, int32_t drawH);

// The body of the spawner thread, started by start-up and joined at shutdown. During play it
// appends a block under `blocksMutex` and then sleeps `spawnIntervalMs`; on the game-over screen it
// waits until a game starts; it returns once `quitRequested` is set.
void spawnerLoop();

// Wakes a spawner that waits on the game-over screen so it sees a changed `gameOver` or
// `quitRequested` at once. Called by startGame and by the frame loop when it ends.
void wakeSpawner();
