// The spawner that drops new blocks at random places along the top edge during play, on a thread
// of its own or stepped by the frame loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/game_state.h"

// Seeds the game's one random generator. Called once by start-up, before the spawner starts.
void seedRandom(uint32_t seed);

// One draw from the game's random generator: spread evenly over 0..32767 at least. Only the
// spawner draws once the game runs: its thread, or the frame loop's steps where it has none.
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

// Makes one block from three draws and appends it with appendBlock, then returns `spawnIntervalMs`
// as read after the append: how long to wait before the next block, no wait when 0 or less.
// Called by spawnerLoop and stepSpawner, only during play; both ways of running the spawner share
// it so that they make the same blocks at the same pace.
int32_t spawnOneBlock();

// The body of the spawner thread, started by start-up and joined at shutdown. During play it
// appends a block under `blocksMutex` and then sleeps `spawnIntervalMs`; on the game-over screen it
// waits until a game starts; it returns once `quitRequested` is set.
void spawnerLoop();

// One step of the spawner where no thread runs it (a web game without threads): called through
// stepSpawning at the start of every frame, with the frame's time in milliseconds on a steady
// clock, on the frame loop's thread. Owns the stepped spawner's wait: a wait under way runs to its
// due time whatever `gameOver` says. Once no wait is under way it makes nothing on the game-over
// screen; during play it makes every block due by `nowMs`, each followed by its wait. The waits
// are counted from when each was due, not from the frame that saw it, so frames do not stretch the
// interval, and a long frame makes several blocks. The first block of a game comes in the first
// step that sees play with no wait under way, and counts from that step, so a long game-over
// screen owes no blocks. An interval of 0 or less means no wait, but makes only one block per
// step: a step must end. Makes nothing once `quitRequested` is set.
void stepSpawner(double nowMs);

// Wakes a spawner that waits on the game-over screen so it sees a changed `gameOver` or
// `quitRequested` at once. Called by startGame and by the frame loop when it ends.
void wakeSpawner();
