// The glow layer: fading rings under the player and every block, drawn in software each play frame.
#include "draw/glow_layer.h"

#include <mutex>

#include "draw/glow_screen.h"
#include "draw/glow_tiles.h"
#include "shell/game_state.h"

namespace {

// Float addition first, then truncation toward zero: a player at x = -15.5 is centred on -5,
// not -6.
int32_t centreOf(float position, int32_t halfSize) {
  return static_cast<int32_t>(position + static_cast<float>(halfSize));
}

// Where one ring stores its pixels: the layer, its colour there, and the pre-blended copy that
// showing the layer keeps beside it (null when there is none), with the colour as it shows.
struct RingTarget {
  uint32_t* pixels;
  int32_t width;
  uint32_t value;
  uint32_t* preblended;
  uint32_t preblendedValue;
};

RingTarget ringTarget(SDL_Surface* surface, uint32_t value) {
  uint32_t* preblended = preblendedGlowPixels();
  return RingTarget{static_cast<uint32_t*>(surface->pixels), surface->pitch / 4, value, preblended,
                    preblended != nullptr ? preblendGlowPixel(value) : 0u};
}

// One ring pixel; with `clipped`, clipped on its own so a ring crossing an edge keeps its inside
// part (a negative coordinate becomes a huge unsigned one). The store replaces the pixel, so where
// groups overlap the one drawn last wins, with no blending here. Inlined into the ring's walk:
// with forty blocks a play frame stores about a hundred thousand of these.
template <bool clipped>
[[gnu::always_inline]] inline void setGlowPixel(const RingTarget& target, int32_t column,
                                                int32_t row) {
  if constexpr (clipped) {
    if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(glowLayerSize) ||
        static_cast<uint32_t>(row) >= static_cast<uint32_t>(glowLayerSize)) {
      return;
    }
  }
  target.pixels[row * target.width + column] = target.value;
  if (target.preblended != nullptr) {
    target.preblended[row * glowLayerSize + column] = target.preblendedValue;
  }
  markGlowTile(column, row);
}

// The midpoint ring with eight-way symmetry. The first pixels are set once `near` is 1, which
// leaves the ring's four axis points and so the centre's whole row and column unlit.
template <bool clipped>
void walkRing(const RingTarget& target, int32_t centreX, int32_t centreY, int32_t radius) {
  RingWalk walk{radius};
  while (true) {
    stepRing(walk);
    const int32_t far = walk.far;
    const int32_t near = walk.near;
    if (far < near) return;
    setGlowPixel<clipped>(target, centreX + far, centreY + near);
    setGlowPixel<clipped>(target, centreX - far, centreY + near);
    setGlowPixel<clipped>(target, centreX + far, centreY - near);
    setGlowPixel<clipped>(target, centreX - far, centreY - near);
    if (far != near) {
      setGlowPixel<clipped>(target, centreX + near, centreY + far);
      setGlowPixel<clipped>(target, centreX - near, centreY + far);
      setGlowPixel<clipped>(target, centreX + near, centreY - far);
      setGlowPixel<clipped>(target, centreX - near, centreY - far);
    }
    if (far <= near) return;
  }
}

// Stores the ring of `radius` around the centre as `value` (already mapped to the surface's
// format). The surface must be locked.
void plotRing(SDL_Surface* surface, int32_t centreX, int32_t centreY, int32_t radius,
              uint32_t value) {
  if (radius <= 0) return;
  // A ring wholly outside the layer would only have every pixel skipped.
  const int64_t x = centreX;
  const int64_t y = centreY;
  if (x + radius < 0 || x - radius >= glowLayerSize || y + radius < 0 ||
      y - radius >= glowLayerSize) {
    return;
  }
  const RingTarget target = ringTarget(surface, value);
  // Most rings lie wholly inside the layer, and their pixels need no test.
  if (x - radius >= 0 && x + radius < glowLayerSize && y - radius >= 0 &&
      y + radius < glowLayerSize) {
    walkRing<false>(target, centreX, centreY, radius);
  } else {
    walkRing<true>(target, centreX, centreY, radius);
  }
}

}  // namespace

void createGlowLayer() {
  game.glowSurface =
      SDL_CreateRGBSurfaceWithFormat(0, glowLayerSize, glowLayerSize, 32, SDL_PIXELFORMAT_RGBA8888);
  forgetGlowMarks();
}

void plotCircle(int32_t centreX, int32_t centreY, int32_t radius, SDL_Color colour) {
  SDL_Surface* surface = game.glowSurface;
  SDL_LockSurface(surface);
  plotRing(surface, centreX, centreY, radius,
           SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, colour.a));
  SDL_UnlockSurface(surface);
}

void drawGlowRings() {
  SDL_Surface* surface = game.glowSurface;
  // One lock for all the rings; each ring's colour is mapped once.
  SDL_LockSurface(surface);

  const Entity& player = game.player;
  const int32_t playerX = centreOf(player.x, 10);
  const int32_t playerY = centreOf(player.y, 10);
  for (int32_t k = 0; k < 15; ++k) {
    const auto alpha = static_cast<Uint8>(255 - 17 * k);
    plotRing(surface, playerX, playerY, 10 + k, SDL_MapRGBA(surface->format, 0, 0, 255, alpha));
  }

  {
    // The spawner appends under this lock, which may move every block.
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    for (const Entity& block : game.blocks) {
      const int32_t halfWidth = block.w / 2;
      const int32_t halfHeight = block.h / 2;
      if (halfWidth <= 0) continue;
      const int32_t step = 255 / halfWidth;
      const int32_t blockX = centreOf(block.x, halfWidth);
      const int32_t blockY = centreOf(block.y, halfHeight);
      for (int32_t k = 0; k < halfWidth; ++k) {
        const auto alpha = static_cast<Uint8>(255 - k * step);
        plotRing(surface, blockX, blockY, halfWidth + k,
                 SDL_MapRGBA(surface->format, 255, 255, 255, alpha));
      }
    }
  }

  SDL_UnlockSurface(surface);
}

void showGlowLayer() {
  showGlowTiles();
}

void drawGlowLayer() {
  drawGlowRings();
  showGlowLayer();
}

void clearGlowLayer() {
  SDL_Surface* surface = game.glowSurface;
  clearPreblendedGlowTiles();
  SDL_LockSurface(surface);
  fillMarkedGlowTiles(surface->pixels, surface->pitch, 0);
  SDL_UnlockSurface(surface);
  forgetGlowMarks();
}

void releaseGlowTextures() {
  releaseGlowScreen();
}

void freeGlowSurface() {
  SDL_FreeSurface(game.glowSurface);
  game.glowSurface = nullptr;
}
