// Frames of extreme length, seconds long as after a stall or a suspend, or of no time at all: the
// game stays consistent and playable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draw/text_overlay.h"
#include "play/blocks.h"
#include "play/game_cycle.h"
#include "play/player.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "support/fake_input.h"
#include "support/headless.h"

namespace {

Entity blockAt(float x, float y, int32_t w = 30, int32_t h = 30) {
  return Entity{x, y, w, h, updateBlock, false, false};
}

// Whole play frames on a headless screen, with the glow layer and the fonts, as the game runs them.
class ExtremeFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    openHeadlessScreen();
    ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
    loadTextAssets();
    game.player.update = updatePlayer;
    startGame();
  }

  void TearDown() override {
    closeFonts();
    TTF_Quit();
    closeHeadlessScreen();
  }

  // One play frame of `seconds` with `keys` held, then the checks that hold after every frame.
  static void playFrame(double seconds, const char* keys = "") {
    holdKeys(keys);
    game.frameSeconds = seconds;
    SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
    SDL_RenderClear(game.renderer);
    runPlayFrame();
    expectConsistent();
  }

  // Every position is a finite number, sizes are as made and nothing expired is left in the list.
  static void expectConsistent() {
    EXPECT_TRUE(std::isfinite(game.player.x) && std::isfinite(game.player.y))
        << game.player.x << "," << game.player.y;
    EXPECT_EQ(game.player.w, 20);
    EXPECT_EQ(game.player.h, 20);
    for (const Entity& block : game.blocks) {
      EXPECT_TRUE(std::isfinite(block.x) && std::isfinite(block.y)) << block.x << "," << block.y;
      EXPECT_FALSE(block.expired);
    }
    EXPECT_TRUE(std::isfinite(game.rampTimer));
  }

  // Between frames the glow layer is empty again, wherever the rings were drawn.
  static void expectGlowCleared() {
    const size_t size = static_cast<size_t>(game.glowSurface->pitch) * game.glowSurface->h;
    static const std::vector<unsigned char> zeros(size, 0);
    EXPECT_EQ(std::memcmp(game.glowSurface->pixels, zeros.data(), size), 0)
        << "the glow layer was not cleared";
  }
};

struct LongStep {
  const char* key;
  const char* back;
  float dx, dy;  // the direction the key moves the square in
};

TEST_F(ExtremeFrames, ALongFrameCarriesThePlayerOutOfSightAndThePlayerComesBack) {
  const LongStep steps[] = {
      {"d", "a", 1, 0}, {"a", "d", -1, 0}, {"s", "w", 0, 1}, {"w", "s", 0, -1}};
  for (double seconds : {2.5, 5.0, 60.0, 3600.0}) {
    for (const LongStep& step : steps) {
      SCOPED_TRACE(std::to_string(seconds) + " s with " + step.key);
      game.player.x = 300.0f;
      game.player.y = 300.0f;
      playFrame(seconds, step.key);
      ASSERT_FALSE(game.gameOver);
      expectGlowCleared();
      // The whole step, however long: the position is never clamped.
      const float far = static_cast<float>(300.0 + 500.0 * seconds * (step.dx + step.dy));
      EXPECT_EQ(step.dx != 0 ? game.player.x : game.player.y, far);

      // Out there the edge it crossed holds it, and each ordinary frame brings it 5 pixels back,
      // however far it went: the position keeps the precision that such a step needs.
      playFrame(0.01, step.key);
      EXPECT_EQ(step.dx != 0 ? game.player.x : game.player.y, far) << "the crossed edge holds";
      playFrame(0.01, step.back);
      EXPECT_EQ(step.dx != 0 ? game.player.x : game.player.y, far - 5.0f * (step.dx + step.dy));

      // A frame as long as the first one, the other way, puts it where it started.
      playFrame(seconds - 0.01, step.back);
      EXPECT_EQ(game.player.x, 300.0f);
      EXPECT_EQ(game.player.y, 300.0f);
    }
  }
}

TEST_F(ExtremeFrames, AfterAFiveSecondStepOrdinaryFramesWalkThePlayerBackIntoTheField) {
  playFrame(5.0, "sd");
  EXPECT_EQ(game.player.x, 2800.0f);
  EXPECT_EQ(game.player.y, 2800.0f);
  int frames = 0;
  while ((game.player.x > 580.0f || game.player.y > 580.0f) && frames < 1000) {
    playFrame(0.01, "wa");
    ++frames;
  }
  EXPECT_EQ(frames, 444) << "5 pixels a frame on both axes, from 2800 to 580";
  expectGlowCleared();
  EXPECT_EQ(game.player.x, 580.0f);
  EXPECT_EQ(game.player.y, 580.0f);
  // Back inside, the square is drawn where it stands.
  EXPECT_EQ(readPixel(590, 590) & 0xFFFFFF00u, 0x0000FF00u);
}

TEST_F(ExtremeFrames, ALongFrameDropsEveryBlockBelowTheFieldWithoutEndingTheGame) {
  game.blocks = {blockAt(0, 0), blockAt(290, 0), blockAt(295, 250), blockAt(560, 590)};
  game.rampTimer = 0.5f;
  const int32_t scoreBefore = game.score;
  playFrame(5.0);
  // 1000 pixels of fall jump every block past the player, which a block only hits where it lands.
  EXPECT_TRUE(game.blocks.empty());
  EXPECT_FALSE(game.gameOver);
  EXPECT_EQ(game.score, scoreBefore + 1);
  EXPECT_EQ(game.fallSpeed, 220) << "one difficulty step, however long the frame";
  EXPECT_EQ(game.rampTimer, 0.0f);
  expectGlowCleared();

  // Play goes on as before: a new block falls at the new speed, 2.2 pixels in a hundredth.
  game.blocks = {blockAt(100, 0)};
  playFrame(0.01);
  ASSERT_EQ(game.blocks.size(), 1u);
  EXPECT_FLOAT_EQ(game.blocks[0].y, 2.2f);
}

TEST_F(ExtremeFrames, ALongFrameThatLandsABlockOnThePlayerEndsTheGameOnTheNextFrame) {
  // Falling 200 × 1.5 = 300 pixels lands the block's top at 300, on the player.
  game.blocks = {blockAt(295, 0)};
  playFrame(1.5);
  ASSERT_EQ(game.blocks.size(), 1u);
  EXPECT_TRUE(game.blocks[0].hit);
  EXPECT_FALSE(game.gameOver);
  playFrame(0.01);
  EXPECT_TRUE(game.gameOver);
  EXPECT_TRUE(game.blocks.empty());
  EXPECT_EQ(game.player.x, 300.0f);
  EXPECT_EQ(game.player.y, 300.0f);
}

TEST_F(ExtremeFrames, ZeroSecondFramesMoveNothingButStillCount) {
  game.player.x = 123.5f;
  game.player.y = -3.25f;
  game.blocks = {blockAt(10, 0), blockAt(400, 601)};
  game.rampTimer = 1.75f;
  const std::vector<Entity> before = game.blocks;
  for (int i = 0; i < 200; ++i) playFrame(0.0, i % 2 == 0 ? "wd" : "sa");
  EXPECT_EQ(game.player.x, 123.5f);
  EXPECT_EQ(game.player.y, -3.25f);
  ASSERT_EQ(game.blocks.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(game.blocks[i].y, before[i].y);
  EXPECT_EQ(game.rampTimer, 1.75f);
  EXPECT_EQ(game.fallSpeed, 200);
  EXPECT_EQ(game.score, 200);
  EXPECT_FALSE(game.gameOver);
  expectGlowCleared();

  // The next frame with time in it moves everything again.
  playFrame(0.01, "d");
  EXPECT_EQ(game.player.x, 128.5f);
  EXPECT_EQ(game.blocks[0].y, 2.0f);
  EXPECT_EQ(game.blocks.size(), 1u) << "the block resting on the expiry line falls out";
}

}  // namespace
