// Which 8 × 8 tiles of the glow layer hold ring pixels, and the rectangles that cover them.
#include "draw/glow_tiles.h"

#include <algorithm>
#include <cstring>

GlowTiles glowTiles;

namespace {

// Calls `visit(first, end)` for every run [first, end) of marked tiles in one tile row, leftmost
// first.
template <typename Visit>
void forEachRun(const uint8_t* tiles, Visit visit) {
  int32_t first = 0;
  while (true) {
    while (first < glowTilesPerSide && tiles[first] == 0) ++first;
    if (first == glowTilesPerSide) return;
    int32_t end = first + 1;
    while (end < glowTilesPerSide && tiles[end] != 0) ++end;
    visit(first, end);
    first = end;
  }
}

// The last tile row and column are cut short by the layer's edge.
int32_t tileEdge(int32_t tile) {
  return std::min(tile * glowTileSize, glowLayerSize);
}

}  // namespace

void gatherGlowRects() {
  struct OpenRun {
    int32_t first;
    int32_t end;
    int32_t rect;
  };
  OpenRun above[glowTilesPerSide];
  OpenRun here[glowTilesPerSide];
  int32_t aboveCount = 0;
  glowTiles.rectCount = 0;
  for (int32_t row = 0; row < glowTilesPerSide; ++row) {
    const int32_t top = row * glowTileSize;
    const int32_t height = tileEdge(row + 1) - top;
    int32_t hereCount = 0;
    int32_t a = 0;
    forEachRun(glowTiles.marked[row], [&](int32_t first, int32_t end) {
      while (a < aboveCount && above[a].first < first) ++a;
      int32_t rect;
      if (a < aboveCount && above[a].first == first && above[a].end == end) {
        rect = above[a].rect;
        glowTiles.rects[rect].h += height;
      } else {
        rect = glowTiles.rectCount++;
        const int32_t left = tileEdge(first);
        glowTiles.rects[rect] = SDL_Rect{left, top, tileEdge(end) - left, height};
      }
      here[hereCount++] = OpenRun{first, end, rect};
    });
    std::copy(here, here + hereCount, above);
    aboveCount = hereCount;
  }
}

void fillMarkedGlowTiles(void* pixels, int32_t pitch, uint32_t value) {
  auto* bytes = static_cast<uint8_t*>(pixels);
  for (int32_t row = 0; row < glowTilesPerSide; ++row) {
    forEachRun(glowTiles.marked[row], [&](int32_t first, int32_t end) {
      const int32_t left = tileEdge(first);
      const int32_t width = tileEdge(end) - left;
      for (int32_t y = row * glowTileSize; y < tileEdge(row + 1); ++y) {
        auto* line = reinterpret_cast<uint32_t*>(bytes + static_cast<size_t>(y) * pitch) + left;
        if (value == 0) {
          std::memset(line, 0, static_cast<size_t>(width) * sizeof(uint32_t));
        } else {
          std::fill(line, line + width, value);
        }
      }
    });
  }
}

void forgetGlowMarks() {
  std::memset(glowTiles.marked, 0, sizeof glowTiles.marked);
}
