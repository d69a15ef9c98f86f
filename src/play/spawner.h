// The spawner thread that drops new blocks at random places along the top edge during play.
#pragma once

#include <cstddef>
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

// The most blocks `blocks` holds. While frames run the sweep removes blocks as they leave the
// playfield, so play never has more than a few dozen; this bound holds only while no frames run
// and the spawner goes on (a page in a background tab gets no frames; a window being dragged on
// Windows stops the loop), over a minute of spawning at the fastest pace.
constexpr size_t kMostBlocks = 1000;

// Appends `block` at the end of `blocks` under `blocksMutex`, unless the list already holds
// kMostBlocks; then, or when memory runs out, the block is dropped and play goes on. Called by
// the spawner for each block it makes.
void appendBlock(const Entity& block);

// The body of the spawner thread, started by start-up and joined at shutdown. During play it
// appends a block under `blocksMutex` and then sleeps `spawnIntervalMs`; on the game-over screen it
// waits until a game starts; it returns once `quitRequested` is set.
void spawnerLoop();

// Wakes a spawner that waits on the game-over screen so it sees a changed `gameOver` or
// `quitRequested` at once. Called by startGame and by the frame loop when it ends.
void wakeSpawner();
