// A 600 × 600 window with a software renderer on SDL's dummy video driver.
#include "support/headless.h"

#include <gtest/gtest.h>

#include "draw/glow_layer.h"
#include "shell/game_state.h"

void openHeadlessScreen(bool withGlowLayer) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  game.window = SDL_CreateWindow("Quenly 2", 0, 0, 600, 600, SDL_WINDOW_HIDDEN);
  ASSERT_NE(game.window, nullptr) << SDL_GetError();
  game.renderer = SDL_CreateRenderer(game.window, -1, SDL_RENDERER_SOFTWARE);
  ASSERT_NE(game.renderer, nullptr) << SDL_GetError();
  if (withGlowLayer) {
    createGlowLayer();
    ASSERT_NE(game.glowSurface, nullptr) << SDL_GetError();
  }
  SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
  SDL_RenderClear(game.renderer);
}

void closeHeadlessScreen() {
  destroyGlowLayer();
  if (game.renderer != nullptr) SDL_DestroyRenderer(game.renderer);
  if (game.window != nullptr) SDL_DestroyWindow(game.window);
  game.renderer = nullptr;
  game.window = nullptr;
  SDL_Quit();
}

std::vector<uint32_t> readScreen() {
  std::vector<uint32_t> pixels(600 * 600);
  SDL_Rect whole{0, 0, 600, 600};
  EXPECT_EQ(SDL_RenderReadPixels(game.renderer, &whole, SDL_PIXELFORMAT_RGBA8888, pixels.data(),
                                 600 * 4),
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
