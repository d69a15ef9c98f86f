// The glow layer exactly as first written, the yardstick that the game's own is measured against.
#include "reference_glow.h"

#include <cstring>
#include <mutex>

#include "shell/game_state.h"

namespace {

// Bounds the clipping and sizes the copy to the window, so `game.glowSurface` must be at least
// this large both ways.
constexpr int32_t layerSize = 600;

void setGlowPixel(int32_t column, int32_t row, SDL_Color colour) {
  if (column < 0 || column > layerSize - 1 || row < 0 || row > layerSize - 1) return;
  SDL_Surface* surface = game.glowSurface;
  SDL_LockSurface(surface);
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  // Counts rows in `w` pixels, not `pitch`, so it relies on 32-bit rows without padding. The store
  // replaces, so the ring drawn last wins.
  pixels[row * surface->w + column] =
      SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, colour.a);
  SDL_UnlockSurface(surface);
}

// Float addition, then truncation toward zero.
int32_t centreOf(float position, int32_t halfSize) {
  return static_cast<int32_t>(position + static_cast<float>(halfSize));
}

}  // namespace

void plotReferenceCircle(int32_t centreX, int32_t centreY, int32_t radius, SDL_Color colour) {
  if (radius <= 0) return;
  // Walks one eighth of the circle from the axis to the diagonal and mirrors it. Radius 3 sets
  // offsets (3,1) and (1,3), then (2,2): twelve pixels. `near` is raised before the first store,
  // so no pixel lies on an axis.
  int32_t far = radius;
  int32_t near = 0;
  int32_t decision = 1 - radius;
  while (true) {
    ++near;
    if (decision > 0) {
      --far;
      decision += 2 * (near - far) + 1;
    } else {
      decision += 2 * near + 1;
    }
    // Past the diagonal, the mirrored stores have already covered these offsets.
    if (far < near) return;
    setGlowPixel(centreX + far, centreY + near, colour);
    setGlowPixel(centreX - far, centreY + near, colour);
    setGlowPixel(centreX + far, centreY - near, colour);
    setGlowPixel(centreX - far, centreY - near, colour);
    // On the diagonal the swapped offsets are the same four pixels.
    if (far != near) {
      setGlowPixel(centreX + near, centreY + far, colour);
      setGlowPixel(centreX - near, centreY + far, colour);
      setGlowPixel(centreX + near, centreY - far, colour);
      setGlowPixel(centreX - near, centreY - far, colour);
    }
    if (far <= near) return;
  }
}

void drawReferenceGlowRings() {
  SDL_LockSurface(game.glowSurface);

  const Entity& player = game.player;
  const int32_t playerX = centreOf(player.x, 10);
  const int32_t playerY = centreOf(player.y, 10);
  for (int32_t k = 0; k < 15; ++k) {
    // Radii 10 to 24, fading from 255 to 17.
    const auto alpha = static_cast<Uint8>(255 - 17 * k);
    plotReferenceCircle(playerX, playerY, 10 + k, SDL_Color{0, 0, 255, alpha});
  }

  {
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    for (const Entity& block : game.blocks) {
      const int32_t halfWidth = block.w / 2;
      const int32_t halfHeight = block.h / 2;
      // A width below 2 would divide by zero in the step.
      if (halfWidth <= 0) continue;
      // Rounded down, so alpha never drops below zero: a half width of 20 gives step 12 and alphas
      // 255 to 27. Above 255 the step is 0 and the rings don't fade.
      const int32_t step = 255 / halfWidth;
      const int32_t blockX = centreOf(block.x, halfWidth);
      const int32_t blockY = centreOf(block.y, halfHeight);
      for (int32_t k = 0; k < halfWidth; ++k) {
        const auto alpha = static_cast<Uint8>(255 - k * step);
        plotReferenceCircle(blockX, blockY, halfWidth + k, SDL_Color{255, 255, 255, alpha});
      }
    }
  }

  SDL_UnlockSurface(game.glowSurface);
}

void showReferenceGlowLayer() {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(game.renderer, game.glowSurface);
  const SDL_Rect whole{0, 0, layerSize, layerSize};
  SDL_RenderCopy(game.renderer, texture, nullptr, &whole);
  SDL_DestroyTexture(texture);
}

void drawReferenceGlowLayer() {
  drawReferenceGlowRings();
  showReferenceGlowLayer();
}

void clearReferenceGlowLayer() {
  SDL_Surface* surface = game.glowSurface;
  SDL_LockSurface(surface);
  // Stores touch only ring pixels, so without this the previous frame's rings would stay.
  std::memset(surface->pixels, 0, static_cast<size_t>(surface->pitch) * surface->h);
  SDL_UnlockSurface(surface);
}
