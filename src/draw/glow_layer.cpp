// The glow layer: fading rings under the player and every block, drawn in software each play frame.
#include "draw/glow_layer.h"

#include <mutex>

#include "draw/glow_screen.h"
#include "draw/glow_tiles.h"
#include "play/spawner.h"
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

// One ring pixel. Clipped on its own so a ring crossing an edge keeps its inside part (a negative
// coordinate becomes a huge unsigned one); the store replaces the pixel, so where groups overlap
// the one drawn last wins, with no blending here.
inline void setGlowPixel(const RingTarget& target, int32_t column, int32_t row) {
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(glowLayerSize) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(glowLayerSize)) {
    return;
  }
  target.pixels[row * target.width + column] = target.value;
  if (target.preblended != nullptr) {
    target.preblended[row * glowLayerSize + column] = target.preblendedValue;
  }
  markGlowTile(column, row);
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
  forEachRingPixel(
      radius, [&](int32_t dx, int32_t dy) { setGlowPixel(target, centreX + dx, centreY + dy); });
}

// The groups of rings since the last clear, in order, which the screen may draw from instead of
// the layer; the first `plotted` of them are in the layer.
GlowGroups frameGroups;
size_t plotted = 0;
// Every block there can be and the player find room, so a play frame can always be drawn from
// stamps.
static_assert(glowGroupRoom > kMostBlocks);

// Plots every ring of a group into the locked surface.
void plotGroupRings(SDL_Surface* surface, const GlowGroup& group) {
  for (int32_t k = 0; k < group.rings; ++k) {
    plotRing(surface, group.centreX, group.centreY, group.firstRadius + k,
             SDL_MapRGBA(surface->format, group.colour.r, group.colour.g, group.colour.b,
                         ringAlpha(group, k)));
  }
}

// Puts the groups not yet in the layer into it, in their order; one lock of the surface for all
// their rings.
void plotPendingGroups() {
  if (plotted == frameGroups.count) return;
  SDL_Surface* surface = game.glowSurface;
  SDL_LockSurface(surface);
  for (; plotted < frameGroups.count; ++plotted) {
    plotGroupRings(surface, frameGroups.list[plotted]);
  }
  SDL_UnlockSurface(surface);
}

// Remembers a group for the screen. One that finds no room goes into the layer at once, after those
// before it, and the frame is then shown from the layer.
void addGroup(const GlowGroup& group) {
  if (frameGroups.count < glowGroupRoom) {
    frameGroups.list[frameGroups.count++] = group;
    return;
  }
  frameGroups.complete = false;
  plotPendingGroups();
  SDL_Surface* surface = game.glowSurface;
  SDL_LockSurface(surface);
  plotGroupRings(surface, group);
  SDL_UnlockSurface(surface);
}

}  // namespace

void createGlowLayer() {
  game.glowSurface =
      SDL_CreateRGBSurfaceWithFormat(0, glowLayerSize, glowLayerSize, 32, SDL_PIXELFORMAT_RGBA8888);
  forgetGlowMarks();
}

void plotCircle(int32_t centreX, int32_t centreY, int32_t radius, SDL_Color colour) {
  addGroup(GlowGroup{centreX, centreY, radius, 1, colour, colour.a, 0});
  plotPendingGroups();
}

void drawGlowRings() {
  const Entity& player = game.player;
  addGroup(GlowGroup{centreOf(player.x, 10), centreOf(player.y, 10), 10, 15,
                     SDL_Color{0, 0, 255, 255}, 255, 17});
  {
    // The spawner appends under this lock, which may move every block.
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    for (const Entity& block : game.blocks) {
      const int32_t halfWidth = block.w / 2;
      const int32_t halfHeight = block.h / 2;
      if (halfWidth <= 0) continue;
      addGroup(GlowGroup{centreOf(block.x, halfWidth), centreOf(block.y, halfHeight), halfWidth,
                         halfWidth, SDL_Color{255, 255, 255, 255}, 255, 255 / halfWidth});
    }
  }
  // Drawn from stamps, a frame's picture needs nothing of the layer: its rings go into it only
  // if the screen has to fall back to it. That is most of a play frame's own work in a page.
  const bool deferred = frameGroups.complete && glowStampsReady();
  if (!deferred) plotPendingGroups();
}

void showGlowLayer() {
  if (showGlowStamps(frameGroups)) return;
  plotPendingGroups();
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
  frameGroups.count = 0;
  frameGroups.complete = true;
  plotted = 0;
}

void releaseGlowTextures() {
  releaseGlowScreen();
}

void freeGlowSurface() {
  SDL_FreeSurface(game.glowSurface);
  game.glowSurface = nullptr;
}
