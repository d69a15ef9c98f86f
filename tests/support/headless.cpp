// A 600 × 600 window with a software renderer on SDL's dummy video driver.
#include "support/headless.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "draw/glow_layer.h"
#include "shell/game_state.h"

void openHeadlessScreen(bool withGlowLayer) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  // QUENLY2_TEST_RENDERER names a renderer driver ("opengl", "direct3d") to draw with instead, in
  // a window shown on a real display: so the pixel tests also run where the glow is copied
  // pre-blended on the graphics side, as most players' games draw.
  const char* wanted = std::getenv("QUENLY2_TEST_RENDERER");
  if (wanted != nullptr && wanted[0] != '\0') {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, wanted);
    game.window = SDL_CreateWindow("Quenly 2", 0, 0, 600, 600, SDL_WINDOW_SHOWN);
    ASSERT_NE(game.window, nullptr) << SDL_GetError();
    game.renderer = SDL_CreateRenderer(game.window, -1, 0);
    ASSERT_NE(game.renderer, nullptr) << SDL_GetError();
    SDL_RendererInfo info;
    ASSERT_EQ(SDL_GetRendererInfo(game.renderer, &info), 0) << SDL_GetError();
    ASSERT_EQ(std::string(info.name), wanted) << "SDL gave another renderer than the one asked for";
  } else {
    game.window = SDL_CreateWindow("Quenly 2", 0, 0, 600, 600, SDL_WINDOW_HIDDEN);
    ASSERT_NE(game.window, nullptr) << SDL_GetError();
    game.renderer = SDL_CreateRenderer(game.window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(game.renderer, nullptr) << SDL_GetError();
  }
  if (withGlowLayer) {
    createGlowLayer();
    ASSERT_NE(game.glowSurface, nullptr) << SDL_GetError();
  }
  SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
  SDL_RenderClear(game.renderer);
}

void closeHeadlessScreen() {
  releaseGlowTextures();
  if (game.renderer != nullptr) SDL_DestroyRenderer(game.renderer);
  freeGlowSurface();
  if (game.window != nullptr) SDL_DestroyWindow(game.window);
  game.renderer = nullptr;
  game.window = nullptr;
  SDL_Quit();
}

std::vector<uint32_t> readScreen() {
  std::vector<uint32_t> pixels(600 * 600);
  SDL_Rect whole{0, 0, 600, 600};
  EXPECT_EQ(
      SDL_RenderReadPixels(game.renderer, &whole, SDL_PIXELFORMAT_RGBA8888, pixels.data(), 600 * 4),
      0)
      << SDL_GetError();
  return pixels;
}

uint32_t readPixel(int x, int y) {
  uint32_t pixel = 0;
  SDL_Rect one{x, y, 1, 1};
  EXPECT_EQ(SDL_RenderReadPixels(game.renderer, &one, SDL_PIXELFORMAT_RGBA8888, &pixel, 4), 0)
      << SDL_GetError();
  return pixel;
}

uint32_t glowPixel(int x, int y) {
  const auto* pixels = static_cast<const uint32_t*>(game.glowSurface->pixels);
  return pixels[y * (game.glowSurface->pitch / 4) + x];
}
