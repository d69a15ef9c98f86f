// The block spawner: blocks made from random draws, the pace of spawning, and the thread's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "play/blocks.h"
#include "play/game_cycle.h"
#include "play/spawner.h"
#include "shell/game_state.h"
#include "support/block_list.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct MakeCase {
  int32_t drawX, drawW, drawH;
  float x;
  int32_t w, h;
};

TEST(MakeBlock, PlacesTheBlockOnTheTopEdgeFromThreeDraws) {
  const MakeCase cases[] = {
      {0, 0, 0, 0, 20, 20},     {599, 29, 29, 599, 49, 49},  // hangs 48 pixels over the right edge
      {600, 30, 30, 0, 20, 20}, {1234, 31, 59, 34, 21, 49}, {32767, 32767, 32767, 367, 27, 27},
  };
  for (const MakeCase& c : cases) {
    const Entity block = makeBlock(c.drawX, c.drawW, c.drawH);
    SCOPED_TRACE(testing::Message() << c.drawX << "," << c.drawW << "," << c.drawH);
    EXPECT_EQ(block.x, c.x);
    EXPECT_EQ(block.y, 0.0f);
    EXPECT_EQ(block.w, c.w);
    EXPECT_EQ(block.h, c.h);
    EXPECT_EQ(block.update, &updateBlock);
    EXPECT_FALSE(block.expired);
    EXPECT_FALSE(block.hit);
  }
}

TEST(RandomDraws, SpreadEvenlyOverZeroTo32767) {
  seedRandom(20240601);
  constexpr int kDraws = 1 << 18;
  std::array<int, 16> buckets{};
  int32_t lowest = 32767;
  int32_t highest = 0;
  for (int i = 0; i < kDraws; ++i) {
    const int32_t draw = drawRandom();
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, 32767);
    lowest = std::min(lowest, draw);
    highest = std::max(highest, draw);
    ++buckets[draw / 2048];
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 32767);
  for (int count : buckets) {
    EXPECT_NEAR(count, kDraws / 16, kDraws / 16 / 20) << "each sixteenth within 5%";
  }
}

std::vector<int32_t> drawsFromSeed(uint32_t seed, int count) {
  seedRandom(seed);
  std::vector<int32_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(drawRandom());
  return draws;
}

TEST(RandomDraws, SameSeedSameSequenceAndNeighbouringSecondsDiffer) {
  const auto first = drawsFromSeed(1717171717, 300);
  EXPECT_EQ(drawsFromSeed(1717171717, 300), first);
  EXPECT_NE(drawsFromSeed(1717171718, 300), first);
  EXPECT_NE(drawsFromSeed(0, 300), drawsFromSeed(1, 300));
}

TEST(AppendBlock, AppendsUntilTheListHoldsTheMostBlocks) {
  {
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    game.blocks.assign(kMostBlocks - 1, makeBlock(1, 2, 3));
  }
  appendBlock(makeBlock(4, 5, 6));
  {
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    ASSERT_EQ(game.blocks.size(), kMostBlocks);
    EXPECT_EQ(game.blocks.back().x, 4.0f) << "the last block that fits is appended at the end";
  }
  appendBlock(makeBlock(7, 8, 9));
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  EXPECT_EQ(game.blocks.size(), kMostBlocks) << "a full list takes no more blocks";
  EXPECT_EQ(game.blocks.back().x, 4.0f);
  game.blocks.clear();
}

// Polls until `condition` holds or `limit` has passed; tells which.
template <typename Condition>
bool waitFor(Condition condition, Clock::duration limit = 5s) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The spawner on its own thread, as start-up runs it, with a way to see whether it has returned.
class Spawner : public ::testing::Test {
 protected:
  void SetUp() override {
    seedRandom(42);
    thread_ = std::thread([this] {
      spawnerLoop();
      finished_ = true;
    });
  }

  void TearDown() override {
    if (!thread_.joinable()) return;
    quitAsTheFrameLoopDoes();
    if (waitFor([this] { return finished_.load(); })) {
      thread_.join();
    } else {
      thread_.detach();  // the test has already failed; the process ends with it
    }
  }

  // The window closed: the frame loop sets the flag, ends and wakes the spawner.
  static void quitAsTheFrameLoopDoes() {
    game.quitRequested = true;
    wakeSpawner();
  }

  // Waits, generously, for the spawner to return, and joins it if it did.
  bool endsWithin(Clock::duration limit) {
    if (!waitFor([this] { return finished_.load(); }, limit)) return false;
    thread_.join();
    return true;
  }

  std::thread thread_;
  std::atomic<bool> finished_{false};
};

TEST_F(Spawner, MakesNoBlockBeforeTheFirstGameAndEndsAtOnceOnQuit) {
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(blockCount(), 0u);
  quitAsTheFrameLoopDoes();
  EXPECT_TRUE(endsWithin(2s)) << "closing the window on the game-over screen ends the spawner";
  EXPECT_EQ(blockCount(), 0u);
}

TEST_F(Spawner, FirstBlockComesAsSoonAsAGameStarts) {
  std::this_thread::sleep_for(50ms);  // let the spawner settle on the game-over screen
  const auto start = Clock::now();
  startGame();
  ASSERT_TRUE(waitFor([] { return blockCount() >= 1; }, 2s));
  // Generous: the spawner is woken at once, but a busy machine may keep it waiting for a core.
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(Spawner, SpawnsOneBlockPerIntervalDuringPlay) {
  for (int32_t intervalMs : {100, 80}) {
    SCOPED_TRACE(intervalMs);
    {
      std::lock_guard<std::mutex> lock(game.blocksMutex);
      game.blocks.clear();
    }
    game.spawnIntervalMs = intervalMs;
    const auto start = Clock::now();
    startGame();
    std::this_thread::sleep_for(600ms);
    const size_t count = blockCount();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Each wait lasts at least the interval, so this bound is exact; the lower one is generous.
    EXPECT_LE(count, static_cast<size_t>(elapsedMs / intervalMs + 1));
    EXPECT_GE(count, 2u);
    for (const Entity& block : blocksNow()) {
      EXPECT_EQ(block.y, 0.0f);
      EXPECT_EQ(block.x, static_cast<float>(static_cast<int>(block.x)));
      EXPECT_GE(block.x, 0.0f);
      EXPECT_LE(block.x, 599.0f);
      EXPECT_GE(block.w, 20);
      EXPECT_LE(block.w, 49);
      EXPECT_GE(block.h, 20);
      EXPECT_LE(block.h, 49);
      EXPECT_EQ(block.update, &updateBlock);
      EXPECT_FALSE(block.expired);
      EXPECT_FALSE(block.hit);
    }
    // End the game as a hit would, under the lock, and let the spawner's current wait run out.
    {
      std::lock_guard<std::mutex> lock(game.blocksMutex);
      endGame();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs + 100));
  }
}

TEST_F(Spawner, NoWaitWhenTheIntervalIsZeroOrLess) {
  for (int32_t intervalMs : {0, -5}) {
    SCOPED_TRACE(intervalMs);
    {
      std::lock_guard<std::mutex> lock(game.blocksMutex);
      game.blocks.clear();
    }
    game.spawnIntervalMs = intervalMs;
    startGame();
    // 200 blocks in 2 s leave no room for a wait of 10 ms or more after each.
    EXPECT_TRUE(waitFor([] { return blockCount() >= 200; }, 2s));
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    game.gameOver = true;
  }
}

TEST_F(Spawner, BlocksFollowTheSeededDrawsInTheOrderXWH) {
  seedRandom(7);
  const int32_t drawX = drawRandom();
  const int32_t drawW = drawRandom();
  const int32_t drawH = drawRandom();
  const Entity expected = makeBlock(drawX, drawW, drawH);
  seedRandom(7);  // the spawner is still waiting for a game, so it has drawn nothing yet
  startGame();
  ASSERT_TRUE(waitFor([] { return blockCount() >= 1; }));
  const Entity first = blocksNow().front();
  EXPECT_EQ(first.x, expected.x);
  EXPECT_EQ(first.w, expected.w);
  EXPECT_EQ(first.h, expected.h);
}

TEST_F(Spawner, EndsWithinOneIntervalWhenTheWindowClosesDuringPlay) {
  startGame();
  ASSERT_TRUE(waitFor([] { return blockCount() >= 1; }));
  const size_t before = blockCount();
  game.quitRequested = true;  // the spawner is now in its 100 ms wait, or about to start it
  EXPECT_TRUE(endsWithin(2s));
  EXPECT_LE(blockCount(), before + 1) << "at most a block already past its check is appended";
}

TEST_F(Spawner, ABlockMadeAsTheGameEndsStaysUntilTheNextGame) {
  startGame();
  ASSERT_TRUE(waitFor([] { return blockCount() >= 1; }));
  {
    // Hold the lock as a long sweep would: within the hold the spawner ends its 100 ms wait, makes
    // its next block and waits for the lock. Then the sweep ends the game.
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    std::this_thread::sleep_for(1s);
    endGame();
  }
  std::this_thread::sleep_for(300ms);
  const std::vector<Entity> left = blocksNow();
  ASSERT_EQ(left.size(), 1u) << "the late block is appended after the list was emptied";
  EXPECT_EQ(left[0].y, 0.0f);
  EXPECT_TRUE(game.gameOver);

  startGame();
  ASSERT_TRUE(waitFor([] { return blockCount() >= 2; }));
  const std::vector<Entity> next = blocksNow();
  EXPECT_EQ(next[0].x, left[0].x) << "the late block leads the next game's list";
  EXPECT_EQ(next[0].w, left[0].w);
  EXPECT_EQ(next[0].h, left[0].h);
}

}  // namespace
