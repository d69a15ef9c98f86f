// Which 8 × 8 tiles of the glow layer hold ring pixels, and the rectangles that cover them.
#pragma once

#include <SDL.h>

#include <cstdint>

constexpr int32_t glowLayerSize = 600;

// The layer is watched in square tiles: only tiles that hold ring pixels are uploaded, copied and
// cleared. Smaller tiles carry fewer transparent pixels but make more rectangles; tiles of 16
// pixels did no better than 8 on either renderer, nor tiles of 4 on the software one.
constexpr int32_t glowTileShift = 3;
constexpr int32_t glowTileSize = 1 << glowTileShift;
constexpr int32_t glowTilesPerSide = (glowLayerSize + glowTileSize - 1) / glowTileSize;
constexpr int32_t glowMaxRects = glowTilesPerSide * glowTilesPerSide;

// The marks and the rectangles made of them. One record for the one layer, `glowTiles`.
struct GlowTiles {
  // marked[r][t]: the tile in tile column t of tile row r has had pixels set since the last
  // clear. Every pixel of the layer that may be nonzero lies in a marked tile.
  uint8_t marked[glowTilesPerSide][glowTilesPerSide] = {};
  // The marked tiles as disjoint rectangles, made by gatherGlowRects.
  SDL_Rect rects[glowMaxRects] = {};
  int32_t rectCount = 0;
};

extern GlowTiles glowTiles;

// Called for every ring pixel the layer stores, with a column and row inside the layer.
inline void markGlowTile(int32_t column, int32_t row) {
  glowTiles.marked[row >> glowTileShift][column >> glowTileShift] = 1;
}

// Called by showGlowLayer before anything is copied: turns the marks into disjoint rectangles,
// runs of tiles along each tile row, and a run that repeats the run above it exactly grows that
// rectangle downwards instead.
void gatherGlowRects();

// Called by clearGlowLayer at the end of every play frame: sets every pixel of the marked tiles of
// `pixels` (600 × 600, `pitch` bytes a row) to `value`, and forgets no mark.
void fillMarkedGlowTiles(void* pixels, int32_t pitch, uint32_t value);

// Called by clearGlowLayer after the last fill of the frame: no tile is marked any more.
void forgetGlowMarks();
