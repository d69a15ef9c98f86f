// The spawner stepped by the frames, as a web game without threads runs it: its pace, its waits
// across the end and start of games, and its bounds on one step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "play/game_cycle.h"
#include "play/spawner.h"
#include "shell/game_state.h"
#include "support/block_list.h"

namespace {

// A hit ends the game this way: in the sweep, under the lock.
void endGameAsAHitDoes() {
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  endGame();
}

// Steps the spawner with frames of the given lengths, taken in turn, from `fromMs` until `untilMs`
// (not included); returns the time of the frame that would come next.
double stepFrames(double fromMs, double untilMs, const std::vector<double>& frameMs) {
  double nowMs = fromMs;
  for (size_t frame = 0; nowMs < untilMs; ++frame) {
    stepSpawner(nowMs);
    nowMs += frameMs[frame % frameMs.size()];
  }
  return nowMs;
}

struct PaceCase {
  const char* frames;
  int32_t intervalMs;
  std::vector<double> frameMs;
  size_t blocksIn10s;
};

TEST(SpawnerSteps, KeepTheIntervalsPaceWhateverTheFrames) {
  const PaceCase cases[] = {
      {"60 frames a second", 100, {16.7}, 100},
      {"60 frames a second", 80, {16.7}, 125},
      {"5 and 40 ms in turn", 100, {5.0, 40.0}, 100},
      {"5 and 40 ms in turn", 80, {5.0, 40.0}, 125},
      {"one frame a block", 100, {100.0}, 100},
      {"a frame just over the interval", 80, {81.0}, 125},
  };
  double startMs = 5000.0;
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " at " << c.intervalMs << " ms");
    startGame();
    game.spawnIntervalMs = c.intervalMs;
    const double endMs = stepFrames(startMs, startMs + 10000.0, c.frameMs);
    EXPECT_NEAR(static_cast<double>(blockCount()), static_cast<double>(c.blocksIn10s), 1.0);
    // Ends the game and lets its last wait run out on the game-over screen, so that the next case
    // starts afresh.
    endGameAsAHitDoes();
    stepSpawner(endMs + 1000.0);
    startMs = endMs + 2000.0;
  }
}

// What happens to the game just before a step.
enum class Before { Nothing, StartGame, EndGame, Quit };

// One frame of a script: what happens first, the step's time from the script's start, and how
// many blocks the game holds after the step. Times the waits end on are whole milliseconds, so
// that a step at the very time a block is due meets it exactly.
struct Moment {
  Before before;
  double nowMs;
  size_t blocksAfter;
};

struct Script {
  const char* name;
  std::vector<Moment> moments;
};

TEST(SpawnerSteps, FollowTheGameCycle) {
  using enum Before;
  const Script scripts[] = {
      {"nothing on the game-over screen, however long, and no blocks owed for it",
       {{Nothing, 0.0, 0},
        {Nothing, 16.7, 0},
        {Nothing, 600000.0, 0},
        {StartGame, 601000.0, 1},
        {Nothing, 601016.7, 1},
        {Nothing, 601099.9, 1},
        {Nothing, 601100.0, 2}}},
      {"the first block in the first step after the game starts",
       {{Nothing, 0.0, 0}, {StartGame, 17.0, 1}, {Nothing, 33.7, 1}, {Nothing, 117.0, 2}}},
      {"a long frame makes the blocks it owes",
       {{StartGame, 0.0, 1},
        {Nothing, 350.0, 4},
        {Nothing, 399.9, 4},
        {Nothing, 400.0, 5},
        {Nothing, 1000.0, 11}}},
      {"a wait under way when the game ends holds back the next game's first block",
       {{StartGame, 0.0, 1},
        {Nothing, 16.7, 1},
        {EndGame, 33.4, 0},
        {StartGame, 50.1, 0},
        {Nothing, 99.9, 0},
        {Nothing, 100.0, 1},
        {Nothing, 199.9, 1},
        {Nothing, 200.0, 2}}},
      {"a wait that ended on the game-over screen leaves the next first block to come at once",
       {{StartGame, 0.0, 1},
        {EndGame, 16.7, 0},
        {Nothing, 120.0, 0},
        {StartGame, 5000.0, 1},
        {Nothing, 5099.9, 1},
        {Nothing, 5100.0, 2}}},
      {"nothing once the window closes, in play or once a wait has ended",
       {{StartGame, 0.0, 1}, {Quit, 50.0, 1}, {Nothing, 100.0, 1}, {Nothing, 60000.0, 1}}},
  };
  // Each script starts a long while after the one before, on a steady clock.
  double startMs = 0.0;
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    ASSERT_EQ(blockCount(), 0u);
    for (const Moment& moment : script.moments) {
      SCOPED_TRACE(testing::Message() << "at " << moment.nowMs << " ms");
      if (moment.before == StartGame) startGame();
      if (moment.before == EndGame) endGameAsAHitDoes();
      if (moment.before == Quit) game.quitRequested = true;
      stepSpawner(startMs + moment.nowMs);
      ASSERT_EQ(blockCount(), moment.blocksAfter);
    }
    // Ends the game and lets any wait run out on the game-over screen, so that the next script
    // starts afresh.
    endGameAsAHitDoes();
    startMs += script.moments.back().nowMs + 10000.0;
    stepSpawner(startMs);
    startMs += 10000.0;
  }
}

TEST(SpawnerSteps, EachWaitIsTheIntervalReadAfterItsBlock) {
  startGame();
  stepSpawner(0.0);
  ASSERT_EQ(blockCount(), 1u);
  // Changed during the first wait: that wait keeps the 100 ms read after the first block, the
  // next one is 300 ms.
  game.spawnIntervalMs = 300;
  stepSpawner(99.0);
  EXPECT_EQ(blockCount(), 1u);
  stepSpawner(100.0);
  EXPECT_EQ(blockCount(), 2u);
  game.spawnIntervalMs = 50;
  stepSpawner(399.0);
  EXPECT_EQ(blockCount(), 2u) << "the wait after the second block is the 300 ms read after it";
  stepSpawner(400.0);
  EXPECT_EQ(blockCount(), 3u);
  stepSpawner(450.0);
  EXPECT_EQ(blockCount(), 4u);
}

TEST(SpawnerSteps, TheIntervalIsReadOnlyOnceTheBlockIsAppended) {
  startGame();
  game.spawnIntervalMs = 100;
  std::atomic<int32_t> waitAfterBlock{0};
  std::thread spawning;
  {
    // Holds the lock as a long sweep would: the block waits for it, and the interval changes
    // meanwhile. Whether or not the block has reached the lock yet, the interval it reads after
    // its append is the new one.
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    spawning = std::thread([&waitAfterBlock] { waitAfterBlock = spawnOneBlock(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    game.spawnIntervalMs = 250;
  }
  spawning.join();
  EXPECT_EQ(waitAfterBlock.load(), 250);
  EXPECT_EQ(blockCount(), 1u);
}

TEST(SpawnerSteps, NoWaitMakesOneBlockPerStep) {
  startGame();
  double nowMs = 0.0;
  size_t expected = 0;
  for (int32_t intervalMs : {0, -5}) {
    SCOPED_TRACE(intervalMs);
    game.spawnIntervalMs = intervalMs;
    // The same time twice, a frame, and a long frame: one block each, never a loop without end.
    for (double frameMs : {0.0, 17.0, 5000.0}) {
      nowMs += frameMs;
      stepSpawner(nowMs);
      EXPECT_EQ(blockCount(), ++expected) << "at " << nowMs << " ms";
    }
  }
  // Back to a wait: it counts from the step that made the block, not from the steps before.
  game.spawnIntervalMs = 100;
  stepSpawner(nowMs + 17.0);
  EXPECT_EQ(blockCount(), ++expected);
  stepSpawner(nowMs + 116.9);
  EXPECT_EQ(blockCount(), expected);
  stepSpawner(nowMs + 117.0);
  EXPECT_EQ(blockCount(), ++expected);
}

TEST(SpawnerSteps, MakeTheSameBlocksAsTheThreadFromTheSameDraws) {
  seedRandom(7);
  std::vector<Entity> expected;
  for (int block = 0; block < 3; ++block) {
    const int32_t drawX = drawRandom();
    const int32_t drawW = drawRandom();
    const int32_t drawH = drawRandom();
    expected.push_back(makeBlock(drawX, drawW, drawH));
  }
  seedRandom(7);
  startGame();
  stepSpawner(0.0);
  stepSpawner(250.0);
  const std::vector<Entity> made = blocksNow();
  ASSERT_EQ(made.size(), expected.size());
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].x, expected[i].x);
    EXPECT_EQ(made[i].w, expected[i].w);
    EXPECT_EQ(made[i].h, expected[i].h);
  }
}

}  // namespace
