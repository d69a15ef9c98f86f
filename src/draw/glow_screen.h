// Showing the glow layer on a renderer: the streaming texture, the pre-blended copy and its
// calibration, the uploads and copies, and the blended fallback.
#pragma once

#include <SDL.h>

#include <cstdint>

// Renderer calls made by the glow layer since start-up, for the frame benchmark: texture uploads,
// copy or draw calls, and vertices handed to SDL_RenderGeometry.
struct GlowCallCounts {
  int64_t uploads = 0;
  int64_t copies = 0;
  int64_t vertices = 0;
};

extern GlowCallCounts glowCallCounts;

// Called by showGlowLayer on every play frame with at least one marked tile, the window just
// cleared to (0, 0, 0, 0): gathers the marked tiles into rectangles and puts the layer over the
// window there, the same pixels as blending the whole layer. The first call on a renderer makes
// its streaming texture and measures its blend (clearing the window again afterwards).
void showGlowTiles();

// Called by the ring plotter once per ring, before it stores pixels: where the pre-blended copy
// of the layer lives (600 × 600, 600 pixels a row), or null when there is none to keep. When not
// null, every layer pixel stored must also be stored there, as preblendGlowPixel gives it.
uint32_t* preblendedGlowPixels();

// What one layer pixel (RGBA8888 as stored in `game.glowSurface`) leaves over the cleared window,
// as the pre-blended copy holds it. Only while preblendedGlowPixels() is not null.
uint32_t preblendGlowPixel(uint32_t layerPixel);

// Called by clearGlowLayer before the marks are forgotten: the pre-blended copy's marked tiles
// go back to what the cleared window holds.
void clearPreblendedGlowTiles();

// Called by releaseGlowTextures: releases the streaming texture (while its renderer lives) and the
// buffers.
void releaseGlowScreen();
