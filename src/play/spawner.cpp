// The spawner that drops new blocks at random places along the top edge during play, on a thread
// of its own or stepped by the frame loop.
#include "play/spawner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "play/blocks.h"

namespace {

// The generator's whole state. Seeded by start-up before the spawner starts, and drawn from by the
// spawner alone afterwards (its thread, or the frame loop's thread where it is stepped), so it
// needs no lock.
uint32_t randomState = 1;

// Counts the calls of wakeSpawner. On the game-over screen the spawner sleeps until it changes
// instead of re-reading the flags in a busy loop; reading it before the flags means a wake that
// comes between the flag check and the wait is never lost. Its own small lock and signal, not
// std::atomic's wait: that loses wake-ups in the C++ library of the Windows build (its waits
// without a futex can miss a notify), and a game would then start without blocks. The lock is
// held only to read or count a wake, never with `blocksMutex`.
uint32_t wakeCount = 0;
std::mutex wakeMutex;
std::condition_variable wakeSignal;

uint32_t wakesSoFar() {
  std::lock_guard<std::mutex> lock(wakeMutex);
  return wakeCount;
}

// Sleeps until wakeSpawner has been called since `wakesSeen` was read.
void sleepUntilWoken(uint32_t wakesSeen) {
  std::unique_lock<std::mutex> lock(wakeMutex);
  wakeSignal.wait(lock, [wakesSeen] { return wakeCount != wakesSeen; });
}

// The stepped spawner's wait. Only stepSpawner touches it, on the frame loop's thread.
struct SpawnerWait {
  bool underWay = false;
  // When the wait under way ends, in the steps' milliseconds; the time the next block is owed.
  double dueMs = 0.0;
};
SpawnerWait steppedWait;

}  // namespace

void appendBlock(const Entity& block) {
  try {
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    if (game.blocks.size() >= kMostBlocks) return;
    game.blocks.push_back(block);
  } catch (const std::bad_alloc&) {
    // Out of memory: this one block is dropped, the list stays as it was and play goes on.
  }
}

void seedRandom(uint32_t seed) {
  randomState = seed;
}

int32_t drawRandom() {
  // A full-period linear congruential generator modulo 2^32; its bits 16 to 30 take every 15-bit
  // value equally often over a period. The low bits repeat too quickly to be used.
  randomState = randomState * 1103515245u + 12345u;
  return static_cast<int32_t>((randomState >> 16) & 0x7fffu);
}

Entity makeBlock(int32_t drawX, int32_t drawW, int32_t drawH) {
  return Entity{static_cast<float>(drawX % 600),
                0.0f,
                drawW % 30 + 20,
                drawH % 30 + 20,
                updateBlock,
                false,
                false};
}

int32_t spawnOneBlock() {
  // Three separate statements: the draws must be taken in the order x, w, h.
  const int32_t drawX = drawRandom();
  const int32_t drawW = drawRandom();
  const int32_t drawH = drawRandom();
  appendBlock(makeBlock(drawX, drawW, drawH));
  // Read only now, so a change made while this block was being made counts for the wait after it.
  return game.spawnIntervalMs;
}

void spawnerLoop() {
  while (true) {
    const uint32_t wakesSeen = wakesSoFar();
    if (game.quitRequested) {
      return;
    }
    if (game.gameOver) {
      sleepUntilWoken(wakesSeen);
      continue;
    }
    const int32_t intervalMs = spawnOneBlock();
    if (intervalMs > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
    }
  }
}

void stepSpawner(double nowMs) {
  if (steppedWait.underWay) {
    if (nowMs < steppedWait.dueMs) return;
    // Ended: if play goes on, the next block is owed from the due time, however late this frame.
    steppedWait.underWay = false;
  } else {
    // Nothing owed from the game-over screen: a game's first block counts from the step that sees
    // it start.
    steppedWait.dueMs = nowMs;
  }
  while (!game.quitRequested && !game.gameOver) {
    const int32_t intervalMs = spawnOneBlock();
    // No wait means the next block at once, but a frame cannot make blocks forever: one block per
    // step, and the next step's block counts from that step.
    if (intervalMs <= 0) return;
    steppedWait.dueMs += intervalMs;
    if (steppedWait.dueMs > nowMs) {
      steppedWait.underWay = true;
      return;
    }
  }
}

void wakeSpawner() {
  {
    std::lock_guard<std::mutex> lock(wakeMutex);
    ++wakeCount;
  }
  wakeSignal.notify_all();
}
