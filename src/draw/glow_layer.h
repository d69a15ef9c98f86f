// The glow layer: fading rings under the player and every block, drawn in software each play frame.
#pragma once

#include <SDL.h>

#include <cstdint>

// Called once by start-up after the renderer exists: makes `game.glowSurface`, 600 × 600 RGBA8888,
// all zero.
void createGlowLayer();

// Sets the pixels of one midpoint ring of radius `radius` around (centreX, centreY) in
// `game.glowSurface`, replacing what they held; pixels outside 0..599 are skipped. No pixel on the
// centre's row or column is ever set. Only drawGlowLayer calls it during a game.
void plotCircle(int32_t centreX, int32_t centreY, int32_t radius, SDL_Color colour);

// First step of every play frame: rings for the player and each block (holding `blocksMutex`
// while the blocks are walked), then the layer is blended over the whole window.
void drawGlowLayer();

// Last step of every play frame: the layer goes back to all zero.
void clearGlowLayer();

// Called by shutdown, after the spawner has been joined: releases what createGlowLayer made.
void destroyGlowLayer();
