// The falling blocks: their fall, hit test, draw and expiry, and the sweep that ends the game.
#include <gtest/gtest.h>

#include <vector>

#include "play/blocks.h"
#include "play/player.h"
#include "play/spawner.h"
#include "shell/game_state.h"
#include "support/fake_input.h"
#include "support/headless.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF00u;
constexpr uint32_t kBlue = 0x0000FF00u;
constexpr uint32_t kBlack = 0x00000000u;

uint32_t colourAt(int x, int y) {
  return readPixel(x, y) & 0xFFFFFF00u;
}

Entity blockAt(float x, float y, int32_t w = 20, int32_t h = 20) {
  return Entity{x, y, w, h, updateBlock, false, false};
}

class Blocks : public ::testing::Test {
 protected:
  void SetUp() override {
    openHeadlessScreen(false);
    game.gameOver = false;
    game.fallSpeed = 200;
    game.frameSeconds = 0.01;  // 2 pixels of fall per frame
  }
  void TearDown() override { closeHeadlessScreen(); }

  static void clearScreen() {
    SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
    SDL_RenderClear(game.renderer);
  }

  static std::vector<float> ys() {
    std::vector<float> result;
    for (const Entity& block : game.blocks) result.push_back(block.y);
    return result;
  }
};

TEST_F(Blocks, FallByFallSpeedTimesFrameSeconds) {
  game.blocks = {blockAt(10, 0), blockAt(100, 50.5f)};
  sweepBlocks();
  EXPECT_EQ(ys(), (std::vector<float>{2.0f, 52.5f}));
  sweepBlocks();
  EXPECT_EQ(ys(), (std::vector<float>{4.0f, 54.5f}));
  EXPECT_EQ(game.blocks[0].x, 10.0f);

  game.fallSpeed = 620;
  game.frameSeconds = 0.5;
  sweepBlocks();
  EXPECT_EQ(ys(), (std::vector<float>{314.0f, 364.5f}));
}

TEST_F(Blocks, ExpireOnlyBelowTheLineAt601) {
  game.blocks = {blockAt(10, 599.0f), blockAt(40, 599.5f)};
  sweepBlocks();
  ASSERT_EQ(game.blocks.size(), 1u);
  EXPECT_EQ(game.blocks[0].y, 601.0f) << "601.0 itself is still in the playfield";
  EXPECT_FALSE(game.blocks[0].expired);
  sweepBlocks();
  EXPECT_TRUE(game.blocks.empty());
}

TEST_F(Blocks, AdjacentExpiringBlocksAreBothRemovedAndTheRestKeepTheirOrder) {
  game.blocks = {blockAt(1, 100), blockAt(2, 599.5f), blockAt(3, 600),
                 blockAt(4, 200), blockAt(5, 300),    blockAt(6, 650)};
  sweepBlocks();
  ASSERT_EQ(game.blocks.size(), 3u);
  const float xs[] = {1, 4, 5};
  const float fallen[] = {102, 202, 302};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(game.blocks[i].x, xs[i]) << "survivor " << i;
    EXPECT_EQ(game.blocks[i].y, fallen[i]) << "survivor " << i << " moved exactly once";
  }
}

int32_t askForRemoval(Entity&) {
  return 1;
}

TEST_F(Blocks, ANonzeroUpdateResultRemovesTheBlock) {
  game.blocks = {blockAt(1, 100), blockAt(2, 100), blockAt(3, 100)};
  game.blocks[1].update = askForRemoval;
  sweepBlocks();
  ASSERT_EQ(game.blocks.size(), 2u);
  EXPECT_EQ(game.blocks[0].x, 1.0f);
  EXPECT_EQ(game.blocks[1].x, 3.0f);
}

struct HitCase {
  const char* name;
  float x, y;
  bool hit;
};

TEST_F(Blocks, TouchingAnEdgeIsNoHitAndAnyOverlapIs) {
  game.frameSeconds = 0.0;  // no fall: the block is tested where it stands
  game.player.x = 300;
  game.player.y = 300;
  const HitCase cases[] = {
      {"bottom edge on the player's top", 300, 280, false},
      {"half a pixel over the top", 300, 280.5f, true},
      {"right edge on the player's left", 280, 300, false},
      {"a quarter over the left", 280.25f, 300, true},
      {"left edge on the player's right", 320, 300, false},
      {"a quarter over the right", 319.75f, 300, true},
      {"top edge on the player's bottom", 300, 320, false},
      {"a tenth over the bottom", 300, 319.9f, true},
      {"corners touching", 320, 320, false},
      {"corners overlapping", 319.5f, 319.5f, true},
      {"far away", 0, 0, false},
  };
  for (const HitCase& c : cases) {
    Entity block = blockAt(c.x, c.y);
    EXPECT_EQ(updateBlock(block), 0) << c.name;
    EXPECT_EQ(block.hit, c.hit) << c.name;
    EXPECT_FALSE(block.expired) << c.name;
  }
}

TEST_F(Blocks, HitTestUsesTheFallenBlockAndTheSizesOfBoth) {
  game.player.x = 300;
  game.player.y = 300;
  Entity stillClear = blockAt(300, 278);  // falls to 280: touching only
  updateBlock(stillClear);
  EXPECT_FALSE(stillClear.hit);
  Entity fallsIn = blockAt(300, 278.5f);  // falls to 280.5
  updateBlock(fallsIn);
  EXPECT_TRUE(fallsIn.hit);
  Entity wide = blockAt(252, 300, 49, 20);  // right edge at 301
  game.frameSeconds = 0.0;
  updateBlock(wide);
  EXPECT_TRUE(wide.hit);
  Entity narrow = blockAt(252, 300, 48, 20);  // right edge at 300
  updateBlock(narrow);
  EXPECT_FALSE(narrow.hit);
}

TEST_F(Blocks, HitEndsTheGameOnePlayFrameLate) {
  game.player.x = 300;
  game.player.y = 300;
  game.score = 9;
  game.blocks = {blockAt(10, 100), blockAt(300, 279), blockAt(100, 50)};

  // Frame N: the middle block falls onto the player; only its flag is set.
  sweepBlocks();
  ASSERT_FALSE(game.gameOver);
  ASSERT_EQ(game.blocks.size(), 3u);
  EXPECT_FALSE(game.blocks[0].hit);
  EXPECT_TRUE(game.blocks[1].hit);
  EXPECT_FALSE(game.blocks[2].hit);

  // The player moving clear in between does not undo the hit.
  game.player.x = 500;

  // Frame N + 1: the older block is still moved and drawn, then the game ends on the hitting one;
  // neither it nor the newer block is moved or drawn.
  clearScreen();
  sweepBlocks();
  EXPECT_TRUE(game.gameOver);
  EXPECT_TRUE(game.blocks.empty());
  EXPECT_EQ(game.player.x, 300.0f);
  EXPECT_EQ(game.player.y, 300.0f);
  EXPECT_EQ(game.score, 9) << "the score of the game that ended stays";
  EXPECT_EQ(colourAt(10, 104), kWhite) << "older block drawn where it fell to";
  EXPECT_EQ(colourAt(10, 103), kBlack);
  EXPECT_EQ(colourAt(310, 290), kBlack) << "hitting block not drawn";
  EXPECT_EQ(colourAt(110, 60), kBlack) << "newer block not drawn";
}

TEST_F(Blocks, BlockThatHitsOnlyPastTheExpiryLineIsRemovedWithoutEndingTheGame) {
  game.player.x = 300;
  game.player.y = 590;  // partly below the playfield
  game.blocks = {blockAt(300, 600)};
  sweepBlocks();  // falls to 602: overlapping the player and expired in the same update
  EXPECT_TRUE(game.blocks.empty());
  EXPECT_FALSE(game.gameOver);
  sweepBlocks();
  EXPECT_FALSE(game.gameOver);
}

TEST_F(Blocks, DrawnWhiteAtTruncatedPositionAfterAndOverThePlayer) {
  game.frameSeconds = 0.0;
  holdKeys("");
  game.player.x = 300;
  game.player.y = 300;
  // Overlaps the player's lower right quarter; a second block hangs over the right edge.
  game.blocks = {blockAt(310.9f, 310.7f, 30, 25), blockAt(599, 0, 49, 49)};
  clearScreen();
  updatePlayer(game.player);
  sweepBlocks();
  EXPECT_EQ(colourAt(309, 309), kBlue) << "player where no block covers it";
  EXPECT_EQ(colourAt(310, 310), kWhite) << "310.9, 310.7 truncate to 310, 310";
  EXPECT_EQ(colourAt(319, 319), kWhite) << "block over the player";
  EXPECT_EQ(colourAt(339, 334), kWhite) << "block's far corner";
  EXPECT_EQ(colourAt(340, 334), kBlack);
  EXPECT_EQ(colourAt(339, 335), kBlack);
  EXPECT_EQ(colourAt(599, 0), kWhite) << "leftmost column of the overhanging block";
  EXPECT_EQ(colourAt(599, 48), kWhite);
  EXPECT_EQ(colourAt(598, 0), kBlack);
}

TEST_F(Blocks, EmptyListDrawsNothingAndChangesNothing) {
  clearScreen();
  sweepBlocks();
  EXPECT_FALSE(game.gameOver);
  EXPECT_TRUE(game.blocks.empty());
  for (uint32_t pixel : readScreen()) {
    ASSERT_EQ(pixel & 0xFFFFFF00u, kBlack);
  }
}

TEST_F(Blocks, SpawnedBlocksFallWithTheSweep) {
  game.blocks = {makeBlock(599, 29, 0)};
  sweepBlocks();
  ASSERT_EQ(game.blocks.size(), 1u);
  EXPECT_EQ(game.blocks[0].y, 2.0f);
  EXPECT_EQ(game.blocks[0].w, 49);
  EXPECT_EQ(game.blocks[0].h, 20);
}

}  // namespace
