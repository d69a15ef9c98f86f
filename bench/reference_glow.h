// The glow layer exactly as first written, the yardstick that the game's own is measured against.
#pragma once

// A lock, a colour mapping and an unlock for every ring pixel, a texture made from the whole layer
// every frame, the whole layer copied and cleared every frame.

#include <SDL.h>

#include <cstdint>

// Sets one ring in `game.glowSurface` the literal way: for every pixel, a lock, a colour mapping,
// a store and an unlock. Called by drawReferenceGlowRings.
void plotReferenceCircle(int32_t centreX, int32_t centreY, int32_t radius, SDL_Color colour);

// The first half of drawReferenceGlowLayer: the player's and every block's rings into
// `game.glowSurface`, holding `blocksMutex` while the blocks are walked. Called by the frame
// benchmark, which times the two halves apart.
void drawReferenceGlowRings();

// The second half: a texture made from the whole surface, copied over the whole window and
// destroyed again.
void showReferenceGlowLayer();

// Both halves, in place of drawGlowLayer: what the frame benchmark and the identity test compare
// the game's glow layer with. Works on the same `game.glowSurface` and `game.renderer`.
void drawReferenceGlowLayer();

// Every byte of `game.glowSurface` back to zero, in place of clearGlowLayer.
void clearReferenceGlowLayer();
