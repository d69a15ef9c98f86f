// The glow layer: fading rings under the player and every block, drawn in software each play frame.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

// The midpoint ring's first octant about the origin, one point at a time: made as
// RingWalk{radius}, it stands on (radius, 0) and each stepRing moves (far, near) on while
// far >= near; the other seven octants are its mirror images. The glow's rings and the desktop
// icon's (tools/icon) are walked by it.
struct RingWalk {
  int32_t far;
  int32_t near = 0;
  int32_t decision = 1 - far;
};

// Moves `walk` to the next point of the octant: one row further, and one column nearer when the
// midpoint lies outside the ring.
inline void stepRing(RingWalk& walk) {
  ++walk.near;
  if (walk.decision > 0) {
    --walk.far;
    walk.decision += 2 * (walk.near - walk.far) + 1;
  } else {
    walk.decision += 2 * walk.near + 1;
  }
}

// Calls visit(dx, dy) for every pixel of the midpoint ring of `radius` about the origin, eight-way
// symmetric, in the order the layer stores them. The first pixels come once `near` is 1, which
// leaves the ring's four axis points and so the centre's whole row and column unlit.
template <typename Visit>
inline void forEachRingPixel(int32_t radius, Visit visit) {
  RingWalk walk{radius};
  while (true) {
    stepRing(walk);
    const int32_t far = walk.far;
    const int32_t near = walk.near;
    if (far < near) return;
    visit(far, near);
    visit(-far, near);
    visit(far, -near);
    visit(-far, -near);
    if (far != near) {
      visit(near, far);
      visit(-near, far);
      visit(near, -far);
      visit(-near, -far);
    }
    if (far <= near) return;
  }
}

// One group of concentric rings, as a frame plots them into the layer: rings of radii
// firstRadius, firstRadius + 1, ... around the centre, ring k in `colour` with alpha
// `alpha` - k × `alphaStep` (kept to its low byte). Later rings and later groups replace the
// pixels they share with earlier ones.
struct GlowGroup {
  int32_t centreX = 0;
  int32_t centreY = 0;
  int32_t firstRadius = 0;
  int32_t rings = 0;
  SDL_Color colour{};
  int32_t alpha = 0;
  int32_t alphaStep = 0;
};

// The alpha of ring `k` of a group.
inline Uint8 ringAlpha(const GlowGroup& group, int32_t k) {
  return static_cast<Uint8>(group.alpha - k * group.alphaStep);
}

// The groups plotted since the layer was last cleared, in the order they were plotted: room for
// one per block and the player's, and more for rings plotted on their own. `complete` is false
// once one found no room, and the picture must then come from the layer itself.
constexpr size_t glowGroupRoom = 1024 + 64;
struct GlowGroups {
  GlowGroup list[glowGroupRoom];
  size_t count = 0;
  bool complete = true;
};

// Called once by start-up after the renderer exists: makes `game.glowSurface`, 600 × 600 RGBA8888,
// all zero.
void createGlowLayer();

// Sets the pixels of one midpoint ring of radius `radius` around (centreX, centreY) in
// `game.glowSurface`, replacing what they held; pixels outside 0..599 are skipped. No pixel on the
// centre's row or column is ever set. The ring is remembered, so that the next copy shows it and
// the next clearGlowLayer removes it. Only tests call it: drawGlowLayer plots its rings itself.
void plotCircle(int32_t centreX, int32_t centreY, int32_t radius, SDL_Color colour);

// First step of every play frame: drawGlowRings, then showGlowLayer.
void drawGlowLayer();

// The first half of drawGlowLayer: rings for the player and each block into `game.glowSurface`,
// holding `blocksMutex` while the blocks are walked. Also called on its own by the frame
// benchmark, which times the two halves apart.
void drawGlowRings();

// The second half of drawGlowLayer: blends the layer over the window, uploading and copying only
// the tiles that hold ring pixels (the rest is transparent and would change nothing); the work is
// showGlowTiles' (draw/glow_screen.h). Expects the window just cleared to (0, 0, 0, 0), as every
// play frame has it: the first call measures what the blend leaves over such a window, clearing
// it again afterwards, and from then on copies those results instead of blending.
void showGlowLayer();

// Last step of every play frame: the layer goes back to all zero (only the tiles that were drawn
// on need it).
void clearGlowLayer();

// Called by shutdown, after the spawner has been joined and before the renderer is destroyed:
// releases the streaming texture the layer is shown through, which belongs to the renderer, and
// the buffers of its copies.
void releaseGlowTextures();

// Called by shutdown once the renderer is destroyed: frees `game.glowSurface`, which no renderer
// owns.
void freeGlowSurface();
