// Showing the glow layer on a renderer: the streaming texture, the pre-blended copy and its
// calibration, the uploads and copies, and the blended fallback.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "draw/glow_layer.h"

// Renderer calls made by the glow layer since start-up, for the frame benchmark: texture uploads,
// copy or draw calls, and vertices handed to SDL_RenderGeometry (stamps made count as uploads).
struct GlowCallCounts {
  int64_t uploads = 0;
  int64_t copies = 0;
  int64_t vertices = 0;
};

extern GlowCallCounts glowCallCounts;

// Called by drawGlowRings: true when the next showGlowStamps on this renderer will draw the
// groups from stamps, so that the layer itself need not be filled for the picture.
bool glowStampsReady();

// Called first by showGlowLayer on every play frame, the window just cleared to (0, 0, 0, 0), with
// the groups of rings of the frame. Where the platform draws the glow from stamps and the renderer
// can, draws each group from a stamp of its rings kept on the renderer, the same pixels as
// blending the layer, and returns true. False, with nothing drawn, otherwise: the layer must then
// be shown by showGlowTiles. A group whose stamp cannot be made ends the stamps for good. The
// first call on a renderer makes its textures and measures its blend (clearing the window again
// afterwards).
bool showGlowStamps(const GlowGroups& groups);

// Called by showGlowLayer when the stamps did not draw the frame, the layer holding all its rings:
// gathers the marked tiles into rectangles and puts the layer over the window there, the same
// pixels as blending the whole layer.
void showGlowTiles();

// How the layer reaches the current renderer's window, for the tests' record: "stamps",
// "pre-blended copy" or "blended copy"; "not yet shown" before the first play frame.
const char* glowScreenWay();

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
