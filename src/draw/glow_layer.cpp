// The glow layer: fading rings under the player and every block, drawn in software each play frame.
#include "draw/glow_layer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

#include "shell/game_state.h"

namespace {

constexpr int32_t layerSize = 600;

// The layer is watched in square tiles: only tiles that hold ring pixels are uploaded, copied and
// cleared. Smaller tiles copy fewer transparent pixels but need more copies; 8 pixels did best.
constexpr int32_t tileShift = 3;
constexpr int32_t tileSize = 1 << tileShift;
constexpr int32_t tilesPerSide = (layerSize + tileSize - 1) / tileSize;
constexpr int32_t maxRects = tilesPerSide * tilesPerSide;

// What the layer keeps between calls, besides the surface itself.
struct GlowCache {
  // dirtyTiles[r][t]: the tile in tile column t of tile row r has pixels set since the last
  // clear. Every pixel that may be nonzero lies in a marked tile.
  uint8_t dirtyTiles[tilesPerSide][tilesPerSide] = {};
  // The marked tiles as disjoint rectangles, made by showGlowLayer: each is copied once.
  SDL_Rect rects[maxRects] = {};
  int32_t rectCount = 0;
  // Streaming texture in the format and blend mode that SDL_CreateTextureFromSurface gives this
  // surface on this renderer, so the blend gives the same pixels; null when it cannot be made.
  SDL_Texture* texture = nullptr;
  SDL_Renderer* textureRenderer = nullptr;
  Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;
  // A whole layer of pixels in the texture's format, when that differs from the surface's.
  std::vector<uint32_t> staging;
  // On a renderer that draws on the graphics side every copy is a draw call of its own, so there
  // all rectangles go in one call, as two triangles each; the software renderer blits each
  // rectangle anyway and copies them one by one.
  bool oneDrawCall = false;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  // Preblended: the glow is the first thing drawn on a frame cleared to (0, 0, 0, 0), so what a
  // layer pixel becomes on this renderer is known in advance. `blended[channel][a][c]` is what
  // channel value c of alpha a leaves (red, green, blue), `blendedAlpha[a]` the alpha left. The
  // texture then holds those results and replaces the frame's pixels instead of blending, which
  // gives the same frame without the blend.
  bool preblended = false;
  uint8_t blended[3][256][256] = {};
  uint8_t blendedAlpha[256] = {};
  uint32_t clearedValue = 0;
};

GlowCache cache;

// Float addition first, then truncation toward zero: a player at x = -15.5 is centred on -5,
// not -6.
int32_t centreOf(float position, int32_t halfSize) {
  return static_cast<int32_t>(position + static_cast<float>(halfSize));
}

// One ring pixel. Clipped on its own so a ring crossing an edge keeps its inside part (a negative
// coordinate becomes a huge unsigned one); the store replaces the pixel, so where groups overlap
// the one drawn last wins, with no blending here.
inline void setGlowPixel(uint32_t* pixels, int32_t width, int32_t column, int32_t row,
                         uint32_t value) {
  if (static_cast<uint32_t>(column) >= static_cast<uint32_t>(layerSize) ||
      static_cast<uint32_t>(row) >= static_cast<uint32_t>(layerSize)) {
    return;
  }
  pixels[row * width + column] = value;
  cache.dirtyTiles[row >> tileShift][column >> tileShift] = 1;
}

// The midpoint ring with eight-way symmetry, storing `value` (already mapped to the surface's
// format). The surface must be locked.
void plotRing(SDL_Surface* surface, int32_t centreX, int32_t centreY, int32_t radius,
              uint32_t value) {
  if (radius <= 0) return;
  // A ring wholly outside the layer would only have every pixel skipped.
  const int64_t x = centreX;
  const int64_t y = centreY;
  if (x + radius < 0 || x - radius >= layerSize || y + radius < 0 || y - radius >= layerSize) {
    return;
  }
  auto* pixels = static_cast<uint32_t*>(surface->pixels);
  const int32_t width = surface->w;
  int32_t far = radius;
  int32_t near = 0;
  int32_t decision = 1 - radius;
  // The first pixels are set once `near` is 1, which leaves the ring's four axis points and so
  // the centre's whole row and column unlit.
  while (true) {
    ++near;
    if (decision > 0) {
      --far;
      decision += 2 * (near - far) + 1;
    } else {
      decision += 2 * near + 1;
    }
    if (far < near) return;
    setGlowPixel(pixels, width, centreX + far, centreY + near, value);
    setGlowPixel(pixels, width, centreX - far, centreY + near, value);
    setGlowPixel(pixels, width, centreX + far, centreY - near, value);
    setGlowPixel(pixels, width, centreX - far, centreY - near, value);
    if (far != near) {
      setGlowPixel(pixels, width, centreX + near, centreY + far, value);
      setGlowPixel(pixels, width, centreX - near, centreY + far, value);
      setGlowPixel(pixels, width, centreX + near, centreY - far, value);
      setGlowPixel(pixels, width, centreX - near, centreY - far, value);
    }
    if (far <= near) return;
  }
}

// Calls `visit(first, end)` for every run [first, end) of marked tiles in one tile row, leftmost
// first.
template <typename Visit>
void forEachRun(const uint8_t* tiles, Visit visit) {
  int32_t first = 0;
  while (true) {
    while (first < tilesPerSide && tiles[first] == 0) ++first;
    if (first == tilesPerSide) return;
    int32_t end = first + 1;
    while (end < tilesPerSide && tiles[end] != 0) ++end;
    visit(first, end);
    first = end;
  }
}

int32_t tileEdge(int32_t tile) {
  return std::min(tile * tileSize, layerSize);
}

// Turns the marked tiles into disjoint rectangles: runs of tiles along each tile row, and a run
// that repeats the run above it exactly grows that rectangle downwards instead.
void gatherDirtyRects() {
  struct OpenRun {
    int32_t first;
    int32_t end;
    int32_t rect;
  };
  OpenRun above[tilesPerSide];
  OpenRun here[tilesPerSide];
  int32_t aboveCount = 0;
  cache.rectCount = 0;
  for (int32_t row = 0; row < tilesPerSide; ++row) {
    const int32_t top = row * tileSize;
    const int32_t height = tileEdge(row + 1) - top;
    int32_t hereCount = 0;
    int32_t a = 0;
    forEachRun(cache.dirtyTiles[row], [&](int32_t first, int32_t end) {
      while (a < aboveCount && above[a].first < first) ++a;
      int32_t rect;
      if (a < aboveCount && above[a].first == first && above[a].end == end) {
        rect = above[a].rect;
        cache.rects[rect].h += height;
      } else {
        rect = cache.rectCount++;
        const int32_t left = tileEdge(first);
        cache.rects[rect] = SDL_Rect{left, top, tileEdge(end) - left, height};
      }
      here[hereCount++] = OpenRun{first, end, rect};
    });
    std::copy(here, here + hereCount, above);
    aboveCount = hereCount;
  }
}

// Blends a probe made the literal way, holding every (channel value, alpha) pair, over a cleared
// frame and reads back what each pair left. Called by ensureTexture once per renderer, at the
// first glow of a play frame, which has just been cleared to (0, 0, 0, 0): the probe's traces are
// cleared again the same way. False, and the tables untouched in meaning, when anything is off.
bool calibrateBlend() {
  SDL_Renderer* renderer = game.renderer;
  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight) != 0 || outputWidth < 256 ||
      outputHeight < 256) {
    return false;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_RGBA8888);
  if (surface == nullptr) return false;
  for (uint32_t alpha = 0; alpha < 256; ++alpha) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                            alpha * surface->pitch);
    for (uint32_t c = 0; c < 256; ++c) row[c] = c << 24 | c << 16 | c << 8 | alpha;
  }
  SDL_Texture* probe = SDL_CreateTextureFromSurface(renderer, surface);
  SDL_FreeSurface(surface);
  if (probe == nullptr) return false;

  Uint8 red = 0;
  Uint8 green = 0;
  Uint8 blue = 0;
  Uint8 alpha = 0;
  SDL_GetRenderDrawColor(renderer, &red, &green, &blue, &alpha);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
  SDL_RenderClear(renderer);
  const SDL_Rect area{0, 0, 256, 256};
  const SDL_Rect corner{0, 0, 1, 1};
  uint32_t cleared = 0;
  std::vector<uint32_t> read(256 * 256);
  bool ok = SDL_RenderReadPixels(renderer, &corner, SDL_PIXELFORMAT_RGBA8888, &cleared, 4) == 0;
  ok = ok && SDL_RenderCopy(renderer, probe, nullptr, &area) == 0;
  ok = ok &&
       SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_RGBA8888, read.data(), 256 * 4) == 0;
  SDL_RenderClear(renderer);
  SDL_SetRenderDrawColor(renderer, red, green, blue, alpha);
  SDL_DestroyTexture(probe);
  if (!ok || (cleared & 0xFFFFFF00u) != 0) return false;

  for (int32_t a = 0; a < 256; ++a) {
    for (int32_t c = 0; c < 256; ++c) {
      const uint32_t pixel = read[static_cast<size_t>(a) * 256 + c];
      cache.blended[0][a][c] = static_cast<uint8_t>(pixel >> 24);
      cache.blended[1][a][c] = static_cast<uint8_t>(pixel >> 16);
      cache.blended[2][a][c] = static_cast<uint8_t>(pixel >> 8);
      // The alpha left must not depend on the colour, or one table could not hold it.
      if (c == 0) {
        cache.blendedAlpha[a] = static_cast<uint8_t>(pixel);
      } else if (static_cast<uint8_t>(pixel) != cache.blendedAlpha[a]) {
        return false;
      }
    }
  }
  // A transparent pixel must leave the cleared frame as it is, so that copying one changes
  // nothing.
  const auto clearedAlpha = static_cast<uint8_t>(cleared);
  if (cache.blendedAlpha[0] != clearedAlpha) return false;
  for (int32_t c = 0; c < 256; ++c) {
    if (cache.blended[0][0][c] != 0 || cache.blended[1][0][c] != 0 || cache.blended[2][0][c] != 0) {
      return false;
    }
  }
  cache.clearedValue = static_cast<uint32_t>(clearedAlpha) << 24;
  return true;
}

// Swaps the literal streaming texture for an ARGB8888 one that replaces what is under it, once
// calibrateBlend has told what each layer pixel becomes. Keeps the literal one when not.
void makePreblended() {
  if (!calibrateBlend()) return;
  SDL_Texture* texture = SDL_CreateTexture(game.renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, layerSize, layerSize);
  if (texture == nullptr) return;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
  if (format != SDL_PIXELFORMAT_ARGB8888 ||
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) != 0) {
    SDL_DestroyTexture(texture);
    return;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_DestroyTexture(cache.texture);
  cache.texture = texture;
  cache.textureFormat = format;
  cache.preblended = true;
  cache.staging.assign(static_cast<size_t>(layerSize) * layerSize, cache.clearedValue);
}

// Made once per renderer. The format, blend mode and modulation are taken from the texture that
// SDL_CreateTextureFromSurface makes of this surface, so blending a copy of it gives the same
// pixels as blending such a texture.
void ensureTexture() {
  if (cache.textureRenderer == game.renderer) return;
  // A texture of an earlier renderer belongs to that renderer, which frees it with itself.
  cache.texture = nullptr;
  cache.textureRenderer = game.renderer;
  cache.preblended = false;
  SDL_Texture* probe = SDL_CreateTextureFromSurface(game.renderer, game.glowSurface);
  if (probe == nullptr) return;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  SDL_QueryTexture(probe, &format, nullptr, nullptr, nullptr);
  SDL_BlendMode blendMode = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(probe, &blendMode);
  Uint8 red = 255;
  Uint8 green = 255;
  Uint8 blue = 255;
  Uint8 alpha = 255;
  SDL_GetTextureColorMod(probe, &red, &green, &blue);
  SDL_GetTextureAlphaMod(probe, &alpha);
  SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
  SDL_GetTextureScaleMode(probe, &scaleMode);
  SDL_DestroyTexture(probe);
  // Pixels wider than the surface's would not fit the staging buffer; such a renderer keeps the
  // texture per frame.
  if (SDL_ISPIXELFORMAT_FOURCC(format) || SDL_BYTESPERPIXEL(format) > 4) return;

  SDL_Texture* texture =
      SDL_CreateTexture(game.renderer, format, SDL_TEXTUREACCESS_STREAMING, layerSize, layerSize);
  if (texture == nullptr) return;
  SDL_SetTextureBlendMode(texture, blendMode);
  SDL_SetTextureColorMod(texture, red, green, blue);
  SDL_SetTextureAlphaMod(texture, alpha);
  SDL_SetTextureScaleMode(texture, scaleMode);
  cache.texture = texture;
  cache.textureFormat = format;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(game.renderer, &info);
  // The triangles carry white, which stands for the copy's unmodulated colour.
  cache.oneDrawCall =
      (info.flags & SDL_RENDERER_SOFTWARE) == 0 && (red & green & blue & alpha) == 255;
  if (cache.oneDrawCall) {
    cache.vertices.reserve(static_cast<size_t>(maxRects) * 4);
    cache.indices.reserve(static_cast<size_t>(maxRects) * 6);
  }
  if (format != game.glowSurface->format->format) {
    cache.staging.assign(static_cast<size_t>(layerSize) * layerSize, 0);
  } else {
    cache.staging.clear();
  }
  makePreblended();
}

// The pixels of one rectangle of the surface as the texture wants them: the surface's own when
// the formats agree, otherwise converted into `cache.staging` at the same place, the way
// SDL_CreateTextureFromSurface would convert them (8-bit channels make every conversion exact).
const void* texturePixels(const SDL_Rect& rect, int& pitch) {
  const SDL_Surface* surface = game.glowSurface;
  const size_t offset = static_cast<size_t>(rect.y) * surface->pitch + rect.x * sizeof(uint32_t);
  const auto* source = static_cast<const uint8_t*>(surface->pixels) + offset;
  pitch = surface->pitch;
  const Uint32 format = cache.textureFormat;
  if (cache.preblended) {
    uint8_t* target = reinterpret_cast<uint8_t*>(cache.staging.data()) + offset;
    const uint32_t cleared = cache.clearedValue;
    for (int32_t row = 0; row < rect.h; ++row) {
      const auto* from = reinterpret_cast<const uint32_t*>(source + row * pitch);
      auto* to = reinterpret_cast<uint32_t*>(target + row * pitch);
      for (int32_t i = 0; i < rect.w; ++i) {
        const uint32_t pixel = from[i];
        if (pixel == 0) {
          to[i] = cleared;
          continue;
        }
        const uint32_t a = pixel & 0xFFu;
        to[i] = static_cast<uint32_t>(cache.blendedAlpha[a]) << 24 |
                static_cast<uint32_t>(cache.blended[0][a][pixel >> 24]) << 16 |
                static_cast<uint32_t>(cache.blended[1][a][(pixel >> 16) & 0xFFu]) << 8 |
                cache.blended[2][a][(pixel >> 8) & 0xFFu];
      }
    }
    return target;
  }
  if (format == surface->format->format) return source;
  uint8_t* target = reinterpret_cast<uint8_t*>(cache.staging.data()) + offset;
  if (format == SDL_PIXELFORMAT_ARGB8888) {
    // RGBA to ARGB: the alpha byte moves from the bottom to the top.
    for (int32_t row = 0; row < rect.h; ++row) {
      const auto* from = reinterpret_cast<const uint32_t*>(source + row * pitch);
      auto* to = reinterpret_cast<uint32_t*>(target + row * pitch);
      for (int32_t i = 0; i < rect.w; ++i) to[i] = std::rotr(from[i], 8);
    }
  } else {
    SDL_ConvertPixels(rect.w, rect.h, surface->format->format, source, pitch, format, target,
                      pitch);
  }
  return target;
}

// Every rectangle as two triangles with the texture coordinates of the same place, unscaled: what
// the copies of the rectangles would draw, in one call.
void copyInOneCall() {
  cache.vertices.clear();
  cache.indices.clear();
  const SDL_Color white{255, 255, 255, 255};
  const auto size = static_cast<float>(layerSize);
  for (int32_t i = 0; i < cache.rectCount; ++i) {
    const SDL_Rect& rect = cache.rects[i];
    const auto left = static_cast<float>(rect.x);
    const auto top = static_cast<float>(rect.y);
    const auto right = static_cast<float>(rect.x + rect.w);
    const auto bottom = static_cast<float>(rect.y + rect.h);
    const auto first = static_cast<int>(cache.vertices.size());
    cache.vertices.push_back(SDL_Vertex{{left, top}, white, {left / size, top / size}});
    cache.vertices.push_back(SDL_Vertex{{right, top}, white, {right / size, top / size}});
    cache.vertices.push_back(SDL_Vertex{{left, bottom}, white, {left / size, bottom / size}});
    cache.vertices.push_back(SDL_Vertex{{right, bottom}, white, {right / size, bottom / size}});
    for (int corner : {0, 1, 2, 2, 1, 3}) cache.indices.push_back(first + corner);
  }
  SDL_RenderGeometry(game.renderer, cache.texture, cache.vertices.data(),
                     static_cast<int>(cache.vertices.size()), cache.indices.data(),
                     static_cast<int>(cache.indices.size()));
}

// Without a streaming texture: a texture of the whole surface for this frame, as before, but
// still copied only where there are rings.
void showThroughFrameTexture() {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(game.renderer, game.glowSurface);
  for (int32_t i = 0; i < cache.rectCount; ++i) {
    SDL_RenderCopy(game.renderer, texture, &cache.rects[i], &cache.rects[i]);
  }
  SDL_DestroyTexture(texture);
}

}  // namespace

void createGlowLayer() {
  game.glowSurface =
      SDL_CreateRGBSurfaceWithFormat(0, layerSize, layerSize, 32, SDL_PIXELFORMAT_RGBA8888);
  std::memset(cache.dirtyTiles, 0, sizeof cache.dirtyTiles);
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
  gatherDirtyRects();
  // A transparent pixel leaves the frame as it is, so the tiles without rings need no copy; and
  // no pixel is copied twice, since a second blend would change it.
  if (cache.rectCount == 0) return;
  ensureTexture();
  if (cache.texture == nullptr) {
    showThroughFrameTexture();
    return;
  }

  // Only the rectangles about to be copied are uploaded; the rest of the texture is stale and
  // is never copied. One upload each: one big upload of their bounding box costs more.
  for (int32_t i = 0; i < cache.rectCount; ++i) {
    int pitch = 0;
    const void* pixels = texturePixels(cache.rects[i], pitch);
    SDL_UpdateTexture(cache.texture, &cache.rects[i], pixels, pitch);
  }

  if (cache.oneDrawCall) {
    copyInOneCall();
    return;
  }
  for (int32_t i = 0; i < cache.rectCount; ++i) {
    SDL_RenderCopy(game.renderer, cache.texture, &cache.rects[i], &cache.rects[i]);
  }
}

void drawGlowLayer() {
  drawGlowRings();
  showGlowLayer();
}

void clearGlowLayer() {
  SDL_Surface* surface = game.glowSurface;
  SDL_LockSurface(surface);
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  for (int32_t row = 0; row < tilesPerSide; ++row) {
    forEachRun(cache.dirtyTiles[row], [&](int32_t first, int32_t end) {
      const int32_t left = tileEdge(first);
      const size_t bytes = static_cast<size_t>(tileEdge(end) - left) * sizeof(uint32_t);
      for (int32_t y = row * tileSize; y < tileEdge(row + 1); ++y) {
        std::memset(pixels + y * surface->pitch + left * static_cast<int32_t>(sizeof(uint32_t)), 0,
                    bytes);
      }
    });
    std::memset(cache.dirtyTiles[row], 0, sizeof cache.dirtyTiles[row]);
  }
  SDL_UnlockSurface(surface);
}

void destroyGlowLayer() {
  // Only while its renderer lives: destroying a renderer frees its textures with it.
  if (cache.texture != nullptr && cache.textureRenderer == game.renderer) {
    SDL_DestroyTexture(cache.texture);
  }
  cache.texture = nullptr;
  cache.textureRenderer = nullptr;
  cache.preblended = false;
  cache.staging = {};
  cache.vertices = {};
  cache.indices = {};
  SDL_FreeSurface(game.glowSurface);
  game.glowSurface = nullptr;
}
