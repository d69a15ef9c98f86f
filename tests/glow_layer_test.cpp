// The glow layer: ring rasterising and clipping, the ring groups, and the layer blended on screen.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "draw/glow_layer.h"
#include "shell/game_state.h"
#include "support/headless.h"

namespace {

constexpr uint32_t opaqueBlue = 0x0000FFFF;

class GlowLayer : public ::testing::Test {
 protected:
  void SetUp() override { openHeadlessScreen(); }
  void TearDown() override { closeHeadlessScreen(); }

  // Every pixel of the layer, row by row, as stored.
  static std::vector<uint32_t> layer() {
    std::vector<uint32_t> pixels(600 * 600);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 600; ++x) pixels[y * 600 + x] = glowPixel(x, y);
    }
    return pixels;
  }

  static int litCount() {
    int count = 0;
    for (uint32_t pixel : layer()) count += pixel != 0 ? 1 : 0;
    return count;
  }

  static bool layerIsZero() {
    const auto* bytes = static_cast<const unsigned char*>(game.glowSurface->pixels);
    const size_t size = static_cast<size_t>(game.glowSurface->pitch) * game.glowSurface->h;
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  }

  // The player's rings lie wholly outside the layer, so only block rings show.
  static void movePlayerAway() {
    game.player.x = -1000.0f;
    game.player.y = -1000.0f;
  }

  static void addBlock(float x, float y, int32_t w, int32_t h) {
    game.blocks.push_back(Entity{x, y, w, h, nullptr, false, false});
  }
};

constexpr SDL_Color white{255, 255, 255, 255};

TEST_F(GlowLayer, RingsSetTheirPixelCountAndNothingOnTheCentresRowOrColumn) {
  struct Case {
    int32_t radius;
    int expectedPixels;
  };
  const Case cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 20}, {5, 24}, {10, 52}, {24, 132}};
  for (const auto& c : cases) {
    clearGlowLayer();
    plotCircle(300, 200, c.radius, white);
    EXPECT_EQ(litCount(), c.expectedPixels) << "radius " << c.radius;
    for (int i = 0; i < 600; ++i) {
      ASSERT_EQ(glowPixel(i, 200), 0u) << "radius " << c.radius << ", row 200, column " << i;
      ASSERT_EQ(glowPixel(300, i), 0u) << "radius " << c.radius << ", column 300, row " << i;
    }
  }
}

TEST_F(GlowLayer, RadiusOneSetsTheFourDiagonalNeighboursWithTheColourAsGiven) {
  plotCircle(50, 60, 1, SDL_Color{0x12, 0x34, 0x56, 0x78});
  for (int dy : {-1, 1}) {
    for (int dx : {-1, 1}) EXPECT_EQ(glowPixel(50 + dx, 60 + dy), 0x12345678u) << dx << "," << dy;
  }
  EXPECT_EQ(litCount(), 4);
}

TEST_F(GlowLayer, RadiusTwoSetsItsEightPixels) {
  plotCircle(100, 100, 2, white);
  for (int sx : {-1, 1}) {
    for (int sy : {-1, 1}) {
      EXPECT_NE(glowPixel(100 + 2 * sx, 100 + sy), 0u);
      EXPECT_NE(glowPixel(100 + sx, 100 + 2 * sy), 0u);
    }
  }
  EXPECT_EQ(litCount(), 8);
}

TEST_F(GlowLayer, ZeroAndNegativeRadiiSetNothing) {
  for (int32_t radius : {0, -1, -24}) plotCircle(300, 300, radius, white);
  EXPECT_TRUE(layerIsZero());
}

TEST_F(GlowLayer, RingsOfOneCentreNeverShareAPixel) {
  int total = 0;
  for (int32_t radius = 10; radius <= 24; ++radius) {
    clearGlowLayer();
    plotCircle(300, 300, radius, white);
    total += litCount();
  }
  clearGlowLayer();
  for (int32_t radius = 10; radius <= 24; ++radius) plotCircle(300, 300, radius, white);
  EXPECT_EQ(litCount(), total);
  EXPECT_EQ(total, 1384);
}

TEST_F(GlowLayer, EachPixelIsClippedOnItsOwn) {
  // The ring around the middle of the layer is the reference; moved centres must keep exactly
  // its pixels that land inside 0..599, and none may wrap into a neighbouring row.
  constexpr int32_t radius = 24;
  plotCircle(300, 300, radius, white);
  const std::vector<uint32_t> reference = layer();

  struct Case {
    int32_t centreX;
    int32_t centreY;
  };
  const Case cases[] = {{0, 0}, {599, 599}, {610, 300}, {300, -10}, {-20, 598}, {-100, -100}};
  for (const auto& c : cases) {
    clearGlowLayer();
    plotCircle(c.centreX, c.centreY, radius, white);
    const std::vector<uint32_t> moved = layer();
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 600; ++x) {
        const int refX = x - c.centreX + 300;
        const int refY = y - c.centreY + 300;
        const bool inReference = refX >= 0 && refX < 600 && refY >= 0 && refY < 600;
        const uint32_t expected = inReference ? reference[refY * 600 + refX] : 0u;
        ASSERT_EQ(moved[y * 600 + x], expected) << "centre (" << c.centreX << ", " << c.centreY
                                                << "), pixel (" << x << ", " << y << ")";
      }
    }
  }
}

TEST_F(GlowLayer, RingAroundTheTopLeftCornerKeepsOnlyItsLowerRightQuarter) {
  plotCircle(0, 0, 10, white);
  EXPECT_EQ(litCount(), 52 / 4);
  EXPECT_NE(glowPixel(10, 1), 0u);
  EXPECT_NE(glowPixel(1, 10), 0u);
}

TEST_F(GlowLayer, AStoreReplacesThePixelInsteadOfBlending) {
  plotCircle(100, 100, 1, SDL_Color{255, 255, 255, 255});
  plotCircle(100, 100, 1, SDL_Color{0, 0, 255, 17});
  EXPECT_EQ(glowPixel(101, 101), 0x0000FF11u);
}

TEST_F(GlowLayer, PlayerAtTheStartGetsFifteenBlueRingsAroundAnUnlitCross) {
  drawGlowLayer();
  EXPECT_EQ(glowPixel(320, 311), opaqueBlue);
  EXPECT_EQ(glowPixel(320, 310), 0u);
  for (int i = 0; i < 600; ++i) {
    ASSERT_EQ(glowPixel(i, 310), 0u) << "row 310, column " << i;
    ASSERT_EQ(glowPixel(310, i), 0u) << "column 310, row " << i;
  }
  // Ring k crosses row 311 at column 320 + k with alpha 255 - 17k.
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(glowPixel(320 + k, 311), 0x0000FF00u | static_cast<uint32_t>(255 - 17 * k))
        << "ring " << k;
  }
  EXPECT_EQ(glowPixel(319, 311), 0u);
  EXPECT_EQ(glowPixel(335, 311), 0u);
  EXPECT_EQ(litCount(), 1384) << "with no blocks the layer holds only the player's rings";
}

TEST_F(GlowLayer, CentresAreTruncatedTowardZero) {
  game.player.x = -15.5f;  // centre column -5, where flooring would give -6
  game.player.y = 300.0f;
  drawGlowLayer();
  EXPECT_EQ(glowPixel(5, 311), opaqueBlue);
  EXPECT_EQ(glowPixel(4, 311), 0u);
}

TEST_F(GlowLayer, BlockRingsAreSizedByWidthAndCentredByHalfWidthAndHalfHeight) {
  movePlayerAway();
  addBlock(100.7f, 50.2f, 20, 30);
  drawGlowLayer();
  const std::vector<uint32_t> drawn = layer();

  // Ten white rings around (110, 65), radius 10 + k and alpha 255 - 25k.
  const uint8_t alphas[] = {255, 230, 205, 180, 155, 130, 105, 80, 55, 30};
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(glowPixel(120 + k, 66), 0xFFFFFF00u | alphas[k]) << "ring " << k;
  }
  EXPECT_EQ(glowPixel(119, 66), 0u);
  EXPECT_EQ(glowPixel(130, 66), 0u);

  clearGlowLayer();
  for (int k = 0; k < 10; ++k) plotCircle(110, 65, 10 + k, SDL_Color{255, 255, 255, alphas[k]});
  EXPECT_TRUE(drawn == layer()) << "the block's group is exactly these ten rings";
}

TEST_F(GlowLayer, NarrowBlocksGetOneRingOrNone) {
  struct Case {
    int32_t width;
    int expectedPixels;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 4}, {3, 4}};
  for (const auto& c : cases) {
    movePlayerAway();
    game.blocks.clear();
    addBlock(200.0f, 200.0f, c.width, 10);
    clearGlowLayer();
    drawGlowLayer();
    EXPECT_EQ(litCount(), c.expectedPixels) << "width " << c.width;
    if (c.expectedPixels > 0) {
      EXPECT_EQ(glowPixel(202, 206), 0xFFFFFFFFu) << "width " << c.width;
    }
  }
}

TEST_F(GlowLayer, LaterGroupsOwnSharedPixels) {
  // Both blocks share the player's centre (310, 310): the first block's rings lie on the player's
  // inner ten, and the second (radii 11..21) on the first's outer nine.
  addBlock(300.0f, 300.0f, 20, 20);
  addBlock(299.0f, 299.0f, 22, 22);
  drawGlowLayer();
  EXPECT_EQ(glowPixel(320, 311), 0xFFFFFFFFu) << "first block over the player";
  EXPECT_EQ(glowPixel(321, 311), 0xFFFFFFFFu) << "second block over the first";
  EXPECT_EQ(glowPixel(322, 311), 0xFFFFFF00u | (255 - 23)) << "second block's ring 1";
  EXPECT_EQ(glowPixel(334, 311), 0x0000FF11u) << "the player's outermost ring, uncovered";
}

TEST_F(GlowLayer, WaitsForTheSpawnerBeforeWalkingTheBlocks) {
  movePlayerAway();
  std::mutex handshake;
  std::condition_variable held;
  bool spawnerHoldsLock = false;
  std::thread spawner([&] {
    std::lock_guard<std::mutex> blocksLock(game.blocksMutex);
    {
      std::lock_guard<std::mutex> lock(handshake);
      spawnerHoldsLock = true;
    }
    held.notify_one();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    addBlock(100.0f, 100.0f, 20, 20);
  });
  {
    std::unique_lock<std::mutex> lock(handshake);
    held.wait(lock, [&] { return spawnerHoldsLock; });
  }
  drawGlowLayer();
  spawner.join();
  EXPECT_EQ(glowPixel(120, 111), 0xFFFFFFFFu) << "the block appended under the lock is ringed";
}

TEST_F(GlowLayer, CompositedFrameIsBlackWhereTheLayerIsEmptyAndTheBlendElsewhere) {
  addBlock(400.0f, 100.0f, 40, 26);
  drawGlowLayer();
  const std::vector<uint32_t> drawn = layer();
  const std::vector<uint32_t> screen = readScreen();
  EXPECT_EQ(screen[311 * 600 + 320] >> 8, 0x0000FFu) << "alpha 255 blue is pure blue";
  int ringPixels = 0;
  for (int i = 0; i < 600 * 600; ++i) {
    const uint32_t ring = drawn[i];
    const int alpha = ring & 0xFF;
    for (int shift : {24, 16, 8}) {
      const int expected = static_cast<int>((ring >> shift) & 0xFF) * alpha / 255;
      const int actual = static_cast<int>((screen[i] >> shift) & 0xFF);
      ASSERT_NEAR(actual, expected, 1) << "pixel (" << i % 600 << ", " << i / 600 << ")";
    }
    ringPixels += ring != 0 ? 1 : 0;
  }
  EXPECT_GT(ringPixels, 1384);
}

TEST_F(GlowLayer, ClearingLeavesEveryByteZero) {
  game.player.x = -5.0f;  // rings clipped at the left edge too
  addBlock(580.0f, 590.0f, 49, 49);
  drawGlowLayer();
  ASSERT_FALSE(layerIsZero());
  clearGlowLayer();
  EXPECT_TRUE(layerIsZero());
}

TEST_F(GlowLayer, TheLayerIsMadeEmptyAtTheWindowsSize) {
  ASSERT_NE(game.glowSurface, nullptr);
  EXPECT_EQ(game.glowSurface->w, 600);
  EXPECT_EQ(game.glowSurface->h, 600);
  EXPECT_EQ(game.glowSurface->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA8888));
  EXPECT_TRUE(layerIsZero());
}

}  // namespace
