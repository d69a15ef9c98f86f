// The glow layer draws the very frames of the literal one: same layer, same window, frame by frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "draw/glow_layer.h"
#include "draw/glow_screen.h"
#include "draw/text_overlay.h"
#include "play/blocks.h"
#include "play/player.h"
#include "play/spawner.h"
#include "reference_glow.h"
#include "shell/game_state.h"
#include "support/headless.h"

namespace {

struct Scene {
  std::string name;
  float playerX;
  float playerY;
  std::vector<Entity> blocks;
};

Entity block(float x, float y, int32_t w, int32_t h) {
  return Entity{x, y, w, h, updateBlock, false, false};
}

// Blocks as the spawner makes them, spread over the playfield.
std::vector<Entity> seededBlocks(int32_t count) {
  seedRandom(77u);
  std::vector<Entity> blocks;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t drawX = drawRandom();
    const int32_t drawW = drawRandom();
    const int32_t drawH = drawRandom();
    Entity made = makeBlock(drawX, drawW, drawH);
    made.y = static_cast<float>(drawRandom() % 600);
    blocks.push_back(made);
  }
  return blocks;
}

std::vector<Entity> moved(std::vector<Entity> blocks, float dx, float dy) {
  for (Entity& each : blocks) {
    each.x += dx;
    each.y += dy;
  }
  return blocks;
}

// Ring groups cut by every edge and corner, and centres outside the layer.
const std::vector<Entity> clippedBlocks{
    block(-20.0f, -20.0f, 49, 49), block(585.0f, -12.0f, 44, 30), block(-25.0f, 590.0f, 40, 22),
    block(590.0f, 588.0f, 49, 49), block(280.0f, -30.0f, 36, 36), block(-38.0f, 260.0f, 48, 20),
    block(596.0f, 300.0f, 30, 48), block(300.0f, 597.0f, 26, 26), block(620.0f, -40.0f, 49, 49),
    block(-70.0f, 300.0f, 49, 49), block(300.0f, 650.0f, 49, 49), block(-0.5f, -0.5f, 20, 20)};

const std::vector<Scene>& frames() {
  static const std::vector<Scene> sequence = [] {
    const std::vector<Entity> forty = seededBlocks(40);
    return std::vector<Scene>{
        {"the player alone", 300.0f, 300.0f, {}},
        {"clipped at every edge, player at negative positions", -15.5f, -7.25f, clippedBlocks},
        {"player beyond 600", 612.5f, 640.0f, {block(560.0f, 560.0f, 49, 49)}},
        {"overlapping groups",
         300.0f,
         300.0f,
         {block(300.0f, 300.0f, 20, 20), block(299.0f, 299.0f, 22, 22),
          block(310.0f, 290.0f, 40, 40), block(320.0f, 330.0f, 49, 21),
          block(280.0f, 310.0f, 30, 30)}},
        {"blocks too narrow for rings, and barely wide enough",
         40.0f,
         500.0f,
         {block(100.0f, 100.0f, 0, 40), block(200.0f, 100.0f, 1, 1), block(300.0f, 100.0f, 2, 9),
          block(400.0f, 100.0f, 3, 3), block(595.0f, 599.0f, 0, 0)}},
        {"forty blocks", 300.0f, 300.0f, forty},
        {"the forty blocks moved", 287.25f, 331.5f, moved(forty, 13.7f, 21.3f)},
        {"empty", -1000.0f, -1000.0f, {}},
        {"clipped again", 598.0f, 590.0f, clippedBlocks},
        {"empty again", 5000.0f, -3000.0f, {}},
        {"the player alone again", 0.0f, 0.0f, {}},
    };
  }();
  return sequence;
}

bool isEmpty(const Scene& scene) {
  return scene.blocks.empty() && (scene.playerX < -100.0f || scene.playerX > 700.0f);
}

// What one play frame leaves: the layer after the rings, the window after the glow alone and
// after the whole frame, and whether the clear left every byte zero.
struct Frame {
  std::vector<uint32_t> layer;
  std::vector<uint32_t> glow;
  std::vector<uint32_t> window;
  bool clearedToZero = false;
};

bool layerIsZero() {
  const auto* bytes = static_cast<const unsigned char*>(game.glowSurface->pixels);
  const size_t size = static_cast<size_t>(game.glowSurface->pitch) * game.glowSurface->h;
  for (size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

std::vector<uint32_t> layerPixels() {
  std::vector<uint32_t> pixels(600 * 600);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 600; ++x) pixels[y * 600 + x] = glowPixel(x, y);
  }
  return pixels;
}

// A play frame with nothing moving: the glow, then the score and the squares over it.
Frame playFrame(const Scene& scene, bool literal) {
  game.player = Entity{scene.playerX, scene.playerY, 20, 20, updatePlayer, false, false};
  {
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    game.blocks = scene.blocks;
  }
  game.score = 4321;
  game.frameSeconds = 0.0;
  SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
  SDL_RenderClear(game.renderer);

  Frame frame;
  if (literal) {
    drawReferenceGlowLayer();
  } else {
    drawGlowLayer();
  }
  frame.layer = layerPixels();
  frame.glow = readScreen();
  drawScore();
  game.player.update(game.player);
  sweepBlocks();
  frame.window = readScreen();
  if (literal) {
    clearReferenceGlowLayer();
  } else {
    clearGlowLayer();
  }
  frame.clearedToZero = layerIsZero();
  SDL_RenderPresent(game.renderer);
  return frame;
}

// The first pixel where two pictures differ, for the failure message.
std::string firstDifference(const std::vector<uint32_t>& actual,
                            const std::vector<uint32_t>& expected, size_t width = 600) {
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "first at (%zu, %zu): 0x%08X instead of 0x%08X", i % width,
                    i / width, actual[i], expected[i]);
      return text;
    }
  }
  return "none";
}

class GlowIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    openHeadlessScreen();
    ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
    loadTextAssets();
  }
  void TearDown() override {
    closeFonts();
    if (game.continueTexture != nullptr) SDL_DestroyTexture(game.continueTexture);
    if (game.scoreLabelTexture != nullptr) SDL_DestroyTexture(game.scoreLabelTexture);
    game.continueTexture = nullptr;
    game.scoreLabelTexture = nullptr;
    TTF_Quit();
    closeHeadlessScreen();
  }
};

TEST_F(GlowIdentity, EveryFrameOfASequenceMatchesTheLiteralLayerPixelForPixel) {
  ASSERT_NE(game.scoreFont, nullptr) << "the score must be drawn over the glow too";
  // All literal frames first, then all of the game's, so that whatever the game's layer keeps
  // from one frame to the next meets only its own frames.
  std::vector<Frame> literal;
  for (const Scene& scene : frames()) literal.push_back(playFrame(scene, true));

  for (size_t i = 0; i < frames().size(); ++i) {
    const Scene& scene = frames()[i];
    SCOPED_TRACE("frame " + std::to_string(i) + ": " + scene.name);
    const Frame drawn = playFrame(scene, false);
    ASSERT_TRUE(literal[i].clearedToZero);
    // Drawn from stamps, the frame needs nothing of the layer, which stays empty; every other
    // way shows the layer itself.
    if (std::string(glowScreenWay()) != "stamps") {
      EXPECT_TRUE(drawn.layer == literal[i].layer)
          << "layer: " << firstDifference(drawn.layer, literal[i].layer);
    }
    EXPECT_TRUE(drawn.glow == literal[i].glow)
        << "window after the glow: " << firstDifference(drawn.glow, literal[i].glow);
    EXPECT_TRUE(drawn.window == literal[i].window)
        << "whole frame: " << firstDifference(drawn.window, literal[i].window);
    EXPECT_TRUE(drawn.clearedToZero) << "the clear left pixels behind";
    if (isEmpty(scene)) {
      int lit = 0;
      for (uint32_t pixel : drawn.glow) lit += (pixel >> 8) != 0 ? 1 : 0;
      EXPECT_EQ(lit, 0) << "an empty frame after busy ones must be pure black";
    }
  }
  // For the record: whether this renderer drew the layer from stamps, let it be copied
  // pre-blended or made it blend.
  SDL_RendererInfo info;
  SDL_GetRendererInfo(game.renderer, &info);
  std::printf("[glow] %s renderer: %s\n", info.name, glowScreenWay());
}

// A window too small for the blend's calibration probe (256 × 256): the layer cannot learn what
// its pixels become and must blend them itself, copying each marked tile exactly once.
TEST(GlowBlendedFallback, OnAWindowTooSmallToMeasureTheBlendEveryFrameStillMatchesTheLiteralLayer) {
  constexpr int size = 200;
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  game.window = SDL_CreateWindow("Quenly 2", 0, 0, size, size, SDL_WINDOW_HIDDEN);
  ASSERT_NE(game.window, nullptr) << SDL_GetError();
  game.renderer = SDL_CreateRenderer(game.window, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(game.renderer, nullptr) << SDL_GetError();
  createGlowLayer();

  auto glowFrame = [&](const Scene& scene, bool literal) {
    game.player = Entity{scene.playerX, scene.playerY, 20, 20, updatePlayer, false, false};
    game.blocks = scene.blocks;
    SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
    SDL_RenderClear(game.renderer);
    if (literal) {
      drawReferenceGlowLayer();
    } else {
      drawGlowLayer();
    }
    std::vector<uint32_t> pixels(size * size);
    const SDL_Rect whole{0, 0, size, size};
    EXPECT_EQ(SDL_RenderReadPixels(game.renderer, &whole, SDL_PIXELFORMAT_RGBA8888, pixels.data(),
                                   size * 4),
              0)
        << SDL_GetError();
    if (literal) {
      clearReferenceGlowLayer();
    } else {
      clearGlowLayer();
    }
    SDL_RenderPresent(game.renderer);
    return pixels;
  };
  std::vector<std::vector<uint32_t>> literal;
  for (const Scene& scene : frames()) literal.push_back(glowFrame(scene, true));
  int64_t lit = 0;
  for (size_t i = 0; i < frames().size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i) + ": " + frames()[i].name);
    const std::vector<uint32_t> drawn = glowFrame(frames()[i], false);
    EXPECT_EQ(preblendedGlowPixels(), nullptr) << "the layer must blend on this window";
    EXPECT_TRUE(drawn == literal[i]) << firstDifference(drawn, literal[i], size);
    for (uint32_t pixel : drawn) lit += (pixel >> 8) != 0 ? 1 : 0;
  }
  EXPECT_GT(lit, 0) << "the sequence must light pixels inside the small window";

  releaseGlowTextures();
  SDL_DestroyRenderer(game.renderer);
  freeGlowSurface();
  SDL_DestroyWindow(game.window);
  game.renderer = nullptr;
  game.window = nullptr;
  SDL_Quit();
}

}  // namespace
