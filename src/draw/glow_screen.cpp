// Showing the glow layer on a renderer: the streaming texture, the pre-blended copy and its
// calibration, the uploads and copies, and the blended fallback.
#include "draw/glow_screen.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "draw/glow_tiles.h"
#include "shell/game_state.h"

GlowCallCounts glowCallCounts;

namespace {

// What the layer keeps on the renderer's side between frames.
struct GlowScreen {
  // Streaming texture in the format and blend mode that SDL_CreateTextureFromSurface gives the
  // layer on this renderer, so the blend gives the same pixels; or, once pre-blended, ARGB8888
  // copied without blending. Null when it cannot be made.
  SDL_Texture* texture = nullptr;
  SDL_Renderer* textureRenderer = nullptr;
  Uint32 textureFormat = SDL_PIXELFORMAT_UNKNOWN;
  // A whole layer of pixels in the texture's format, when that differs from the surface's; once
  // pre-blended, the pre-blended copy of the whole layer, kept up to date by the ring plotter.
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
  // The frame that found the calibration drew its rings before it: its marked tiles are
  // converted from the layer once.
  bool convertMarkedTiles = false;
  uint8_t blended[3][256][256] = {};
  uint8_t blendedAlpha[256] = {};
  uint32_t clearedValue = 0;
};

GlowScreen screen;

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
      screen.blended[0][a][c] = static_cast<uint8_t>(pixel >> 24);
      screen.blended[1][a][c] = static_cast<uint8_t>(pixel >> 16);
      screen.blended[2][a][c] = static_cast<uint8_t>(pixel >> 8);
      // The alpha left must not depend on the colour, or one table could not hold it.
      if (c == 0) {
        screen.blendedAlpha[a] = static_cast<uint8_t>(pixel);
      } else if (static_cast<uint8_t>(pixel) != screen.blendedAlpha[a]) {
        return false;
      }
    }
  }
  // A transparent pixel must leave the cleared frame as it is, so that copying one changes
  // nothing.
  const auto clearedAlpha = static_cast<uint8_t>(cleared);
  if (screen.blendedAlpha[0] != clearedAlpha) return false;
  for (int32_t c = 0; c < 256; ++c) {
    if (screen.blended[0][0][c] != 0 || screen.blended[1][0][c] != 0 ||
        screen.blended[2][0][c] != 0) {
      return false;
    }
  }
  screen.clearedValue = static_cast<uint32_t>(clearedAlpha) << 24;
  return true;
}

// Swaps the literal streaming texture for an ARGB8888 one that replaces what is under it, once
// calibrateBlend has told what each layer pixel becomes. Keeps the literal one when not.
void makePreblended() {
  if (!calibrateBlend()) return;
  SDL_Texture* texture =
      SDL_CreateTexture(game.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                        glowLayerSize, glowLayerSize);
  if (texture == nullptr) return;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
  if (format != SDL_PIXELFORMAT_ARGB8888 ||
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE) != 0) {
    SDL_DestroyTexture(texture);
    return;
  }
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  SDL_DestroyTexture(screen.texture);
  screen.texture = texture;
  screen.textureFormat = format;
  screen.preblended = true;
  screen.convertMarkedTiles = true;
  screen.staging.assign(static_cast<size_t>(glowLayerSize) * glowLayerSize, screen.clearedValue);
}

// Made once per renderer. The format, blend mode and modulation are taken from the texture that
// SDL_CreateTextureFromSurface makes of this surface, so blending a copy of it gives the same
// pixels as blending such a texture.
void ensureTexture() {
  if (screen.textureRenderer == game.renderer) return;
  // A texture of an earlier renderer belongs to that renderer, which frees it with itself.
  screen.texture = nullptr;
  screen.textureRenderer = game.renderer;
  screen.preblended = false;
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

  SDL_Texture* texture = SDL_CreateTexture(game.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                           glowLayerSize, glowLayerSize);
  if (texture == nullptr) return;
  SDL_SetTextureBlendMode(texture, blendMode);
  SDL_SetTextureColorMod(texture, red, green, blue);
  SDL_SetTextureAlphaMod(texture, alpha);
  SDL_SetTextureScaleMode(texture, scaleMode);
  screen.texture = texture;
  screen.textureFormat = format;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(game.renderer, &info);
  // The triangles carry white, which stands for the copy's unmodulated colour.
  screen.oneDrawCall =
      (info.flags & SDL_RENDERER_SOFTWARE) == 0 && (red & green & blue & alpha) == 255;
  if (screen.oneDrawCall) {
    screen.vertices.reserve(static_cast<size_t>(glowMaxRects) * 4);
    screen.indices.reserve(static_cast<size_t>(glowMaxRects) * 6);
  }
  if (format != game.glowSurface->format->format) {
    screen.staging.assign(static_cast<size_t>(glowLayerSize) * glowLayerSize, 0);
  } else {
    screen.staging.clear();
  }
  makePreblended();
}

// The pixels of one rectangle of the layer as the texture wants them: the surface's own when the
// formats agree, otherwise converted into `screen.staging` at the same place, the way
// SDL_CreateTextureFromSurface would convert them (8-bit channels make every conversion exact).
const void* texturePixels(const SDL_Rect& rect, int& pitch) {
  const SDL_Surface* surface = game.glowSurface;
  const size_t offset = static_cast<size_t>(rect.y) * surface->pitch + rect.x * sizeof(uint32_t);
  const auto* source = static_cast<const uint8_t*>(surface->pixels) + offset;
  pitch = surface->pitch;
  const Uint32 format = screen.textureFormat;
  if (format == surface->format->format) return source;
  uint8_t* target = reinterpret_cast<uint8_t*>(screen.staging.data()) + offset;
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

// The frame on which the calibration held drew its rings into the layer alone: its rectangles
// are converted into the pre-blended copy once, and from then on the ring plotter keeps it.
void convertMarkedRects() {
  const SDL_Surface* surface = game.glowSurface;
  for (int32_t i = 0; i < glowTiles.rectCount; ++i) {
    const SDL_Rect& rect = glowTiles.rects[i];
    for (int32_t y = rect.y; y < rect.y + rect.h; ++y) {
      const auto* from =
          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                            static_cast<size_t>(y) * surface->pitch) +
          rect.x;
      uint32_t* to = screen.staging.data() + static_cast<size_t>(y) * glowLayerSize + rect.x;
      for (int32_t x = 0; x < rect.w; ++x) to[x] = preblendGlowPixel(from[x]);
    }
  }
}

// Sends the pre-blended copy where the rectangles lie, one upload each. One upload of their
// bounding box, or of each band of tile rows, sends more pixels and costs more on both renderers.
void uploadPreblended() {
  const int pitch = glowLayerSize * static_cast<int>(sizeof(uint32_t));
  for (int32_t i = 0; i < glowTiles.rectCount; ++i) {
    const SDL_Rect& rect = glowTiles.rects[i];
    const uint32_t* pixels =
        screen.staging.data() + static_cast<size_t>(rect.y) * glowLayerSize + rect.x;
    SDL_UpdateTexture(screen.texture, &rect, pixels, pitch);
    ++glowCallCounts.uploads;
  }
}

// Every rectangle as two triangles with the texture coordinates of the same place, unscaled: what
// the copies of the rectangles would draw, in one call.
void copyInOneCall() {
  screen.vertices.clear();
  screen.indices.clear();
  const SDL_Color white{255, 255, 255, 255};
  const auto size = static_cast<float>(glowLayerSize);
  for (int32_t i = 0; i < glowTiles.rectCount; ++i) {
    const SDL_Rect& rect = glowTiles.rects[i];
    const auto left = static_cast<float>(rect.x);
    const auto top = static_cast<float>(rect.y);
    const auto right = static_cast<float>(rect.x + rect.w);
    const auto bottom = static_cast<float>(rect.y + rect.h);
    const auto first = static_cast<int>(screen.vertices.size());
    screen.vertices.push_back(SDL_Vertex{{left, top}, white, {left / size, top / size}});
    screen.vertices.push_back(SDL_Vertex{{right, top}, white, {right / size, top / size}});
    screen.vertices.push_back(SDL_Vertex{{left, bottom}, white, {left / size, bottom / size}});
    screen.vertices.push_back(SDL_Vertex{{right, bottom}, white, {right / size, bottom / size}});
    for (int corner : {0, 1, 2, 2, 1, 3}) screen.indices.push_back(first + corner);
  }
  SDL_RenderGeometry(game.renderer, screen.texture, screen.vertices.data(),
                     static_cast<int>(screen.vertices.size()), screen.indices.data(),
                     static_cast<int>(screen.indices.size()));
  ++glowCallCounts.copies;
  glowCallCounts.vertices += static_cast<int64_t>(screen.vertices.size());
}

// Without a streaming texture: a texture of the whole surface for this frame, as the literal
// layer makes it, but still copied only where there are rings.
void showThroughFrameTexture() {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(game.renderer, game.glowSurface);
  ++glowCallCounts.uploads;
  for (int32_t i = 0; i < glowTiles.rectCount; ++i) {
    SDL_RenderCopy(game.renderer, texture, &glowTiles.rects[i], &glowTiles.rects[i]);
    ++glowCallCounts.copies;
  }
  SDL_DestroyTexture(texture);
}

}  // namespace

void showGlowTiles() {
  ensureTexture();
  // Blended, a pixel copied twice would be blended twice: the rectangles are disjoint.
  gatherGlowRects();
  if (glowTiles.rectCount == 0) return;
  if (screen.texture == nullptr) {
    showThroughFrameTexture();
    return;
  }

  if (screen.preblended) {
    if (screen.convertMarkedTiles) {
      convertMarkedRects();
      screen.convertMarkedTiles = false;
    }
    uploadPreblended();
  } else {
    // Only the rectangles about to be copied are uploaded; the rest of the texture is stale and
    // is never copied.
    for (int32_t i = 0; i < glowTiles.rectCount; ++i) {
      int pitch = 0;
      const void* pixels = texturePixels(glowTiles.rects[i], pitch);
      SDL_UpdateTexture(screen.texture, &glowTiles.rects[i], pixels, pitch);
      ++glowCallCounts.uploads;
    }
  }

  if (screen.oneDrawCall) {
    copyInOneCall();
    return;
  }
  for (int32_t i = 0; i < glowTiles.rectCount; ++i) {
    SDL_RenderCopy(game.renderer, screen.texture, &glowTiles.rects[i], &glowTiles.rects[i]);
    ++glowCallCounts.copies;
  }
}

uint32_t* preblendedGlowPixels() {
  if (!screen.preblended || screen.textureRenderer != game.renderer) return nullptr;
  return screen.staging.data();
}

uint32_t preblendGlowPixel(uint32_t layerPixel) {
  if (layerPixel == 0) return screen.clearedValue;
  const uint32_t a = layerPixel & 0xFFu;
  return static_cast<uint32_t>(screen.blendedAlpha[a]) << 24 |
         static_cast<uint32_t>(screen.blended[0][a][layerPixel >> 24]) << 16 |
         static_cast<uint32_t>(screen.blended[1][a][(layerPixel >> 16) & 0xFFu]) << 8 |
         screen.blended[2][a][(layerPixel >> 8) & 0xFFu];
}

void clearPreblendedGlowTiles() {
  uint32_t* pixels = preblendedGlowPixels();
  if (pixels == nullptr) return;
  fillMarkedGlowTiles(pixels, glowLayerSize * static_cast<int32_t>(sizeof(uint32_t)),
                      screen.clearedValue);
}

void releaseGlowScreen() {
  // Only while its renderer lives: destroying a renderer frees its textures with it.
  if (screen.texture != nullptr && screen.textureRenderer == game.renderer) {
    SDL_DestroyTexture(screen.texture);
  }
  screen.texture = nullptr;
  screen.textureRenderer = nullptr;
  screen.preblended = false;
  screen.convertMarkedTiles = false;
  screen.staging = {};
  screen.vertices = {};
  screen.indices = {};
}
