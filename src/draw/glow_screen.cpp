// Showing the glow layer on a renderer: the streaming texture, the pre-blended copy and its
// calibration, the uploads and copies, and the blended fallback.
#include "draw/glow_screen.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "draw/glow_tiles.h"
#include "platform/glow_stamps.h"
#include "shell/game_state.h"

GlowCallCounts glowCallCounts;

namespace {

// The side of the square atlases that hold the stamps: every stamp a frame of play draws fits
// (the widest block's rings reach 47 pixels from its centre), about twenty of them in all.
constexpr int32_t stampAtlasSize = 512;

// The rings of one group, drawn once into the two atlases, at `place` there: where each lies, and
// what the pre-blended layer holds there. Found again by the group's shape and colours.
struct Stamp {
  int32_t firstRadius = 0;
  int32_t rings = 0;
  SDL_Color colour{};
  int32_t alpha = 0;
  int32_t alphaStep = 0;
  int32_t reach = 0;
  SDL_Rect place{};
};

// The glow drawn from stamps. The groups are drawn in layers: a group goes one layer above every
// earlier group its stamp overlaps, so the groups of one layer never overlap and a later group
// still owns the pixels it shares with an earlier one, as in the layer. Each layer is one draw
// where every ring pixel comes out as the pre-blended value a copy of the layer would leave, and
// every other pixel stays as cleared: blending with factors of exactly 0 and 1 moves no pixel
// value. Where the blend leaves every ring pixel opaque (a canvas without alpha), the colours'
// own alpha, 255 on ring pixels and 0 elsewhere, picks between the stamp and the frame in that one
// draw; otherwise a draw of the masks first zeroes the frame under the rings and the colours are
// then added. No pixel is uploaded during play but a new stamp's.
struct GlowStamps {
  bool ready = false;
  // ARGB8888: the colours hold the pre-blended value on ring pixels and 0 elsewhere; the mask,
  // when there is one, has alpha 255 on ring pixels and 0 elsewhere.
  SDL_Texture* colours = nullptr;
  SDL_Texture* mask = nullptr;
  std::vector<Stamp> made;
  // The atlases fill in shelves, left to right, top to bottom.
  int32_t shelfX = 0;
  int32_t shelfY = 0;
  int32_t shelfHeight = 0;
  // Reused by every frame: for each group its stamp (an index into `made`, or -1 for a group
  // with no pixel), where it lands and its layer.
  int32_t chosen[glowGroupRoom] = {};
  SDL_Rect places[glowGroupRoom] = {};
  int32_t layers[glowGroupRoom] = {};
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
};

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
  // Where the platform asks for them and the renderer has the blend modes: the stamps, which
  // replace the pre-blended copy and its uploads.
  GlowStamps stamps;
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

// Forgets every stamp and the atlases (whose textures the caller has destroyed, or whose renderer
// has), keeping the buffers' room.
void forgetStamps() {
  GlowStamps& stamps = screen.stamps;
  stamps.ready = false;
  stamps.colours = nullptr;
  stamps.mask = nullptr;
  stamps.made.clear();
  stamps.shelfX = 0;
  stamps.shelfY = 0;
  stamps.shelfHeight = 0;
}

// One atlas of the stamps, in the blend mode of its draw; null when the renderer cannot.
SDL_Texture* makeAtlas(SDL_BlendMode blendMode) {
  SDL_Texture* atlas = SDL_CreateTexture(game.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STATIC, stampAtlasSize, stampAtlasSize);
  if (atlas == nullptr) return nullptr;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  SDL_QueryTexture(atlas, &format, nullptr, nullptr, nullptr);
  if (format != SDL_PIXELFORMAT_ARGB8888 || SDL_SetTextureBlendMode(atlas, blendMode) != 0 ||
      SDL_SetTextureScaleMode(atlas, SDL_ScaleModeNearest) != 0) {
    SDL_DestroyTexture(atlas);
    return nullptr;
  }
  return atlas;
}

// Called by makePreblended once the blend is measured: makes the atlases where the platform
// draws the glow from stamps. False, with nothing kept, where it does not or the renderer cannot.
bool makeStampAtlases() {
  if (!glowDrawnFromStamps()) return false;
  bool opaque = true;
  for (int32_t a = 1; a < 256; ++a) opaque = opaque && screen.blendedAlpha[a] == 255;
  // src + dst × (1 − src's alpha): the stamp's pixel where its alpha is 255, the frame's where
  // it is 0.
  const SDL_BlendMode stampOverFrame = SDL_ComposeCustomBlendMode(
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  // dst × (1 − mask's alpha): 0 on ring pixels, the frame as it is elsewhere.
  const SDL_BlendMode zeroUnderRings = SDL_ComposeCustomBlendMode(
      SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
      SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  // src + dst: the pre-blended value on ring pixels, now 0 in the frame; + 0 elsewhere.
  const SDL_BlendMode addColours =
      SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                 SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
  GlowStamps& stamps = screen.stamps;
  stamps.colours = makeAtlas(opaque ? stampOverFrame : addColours);
  if (!opaque && stamps.colours != nullptr) {
    stamps.mask = makeAtlas(zeroUnderRings);
    if (stamps.mask == nullptr) {
      SDL_DestroyTexture(stamps.colours);
      stamps.colours = nullptr;
    }
  }
  if (stamps.colours == nullptr) {
    forgetStamps();
    return false;
  }
  stamps.ready = true;
  return true;
}

// Called when a group's stamp cannot be made (the atlas is full, or the renderer refused): from
// this frame on the glow goes the pre-blended copy's way, which starts by converting the frame's
// marked tiles from the layer.
void leaveStamps() {
  GlowStamps& stamps = screen.stamps;
  SDL_DestroyTexture(stamps.colours);
  if (stamps.mask != nullptr) SDL_DestroyTexture(stamps.mask);
  forgetStamps();
  screen.convertMarkedTiles = true;
  screen.staging.assign(static_cast<size_t>(glowLayerSize) * glowLayerSize, screen.clearedValue);
}

// The stamp of a group's rings, as an index into `made`: one made before, or one drawn now into
// the atlases (the layer's own ring walk and colours, then each pixel pre-blended). -1 when it does
// not fit or cannot be uploaded.
int32_t stampOf(const GlowGroup& group) {
  GlowStamps& stamps = screen.stamps;
  for (size_t i = 0; i < stamps.made.size(); ++i) {
    const Stamp& stamp = stamps.made[i];
    if (stamp.firstRadius == group.firstRadius && stamp.rings == group.rings &&
        stamp.alpha == group.alpha && stamp.alphaStep == group.alphaStep &&
        stamp.colour.r == group.colour.r && stamp.colour.g == group.colour.g &&
        stamp.colour.b == group.colour.b) {
      return static_cast<int32_t>(i);
    }
  }
  const int32_t reach = group.firstRadius + group.rings - 1;
  const int32_t size = 2 * reach + 1;
  if (size > stampAtlasSize) return -1;
  if (stamps.shelfX + size > stampAtlasSize) {
    stamps.shelfY += stamps.shelfHeight;
    stamps.shelfX = 0;
    stamps.shelfHeight = 0;
  }
  if (stamps.shelfY + size > stampAtlasSize) return -1;

  const auto pixelCount = static_cast<size_t>(size) * size;
  std::vector<uint32_t> layer(pixelCount, 0);
  std::vector<uint8_t> lit(pixelCount, 0);
  const SDL_PixelFormat* format = game.glowSurface->format;
  for (int32_t k = 0; k < group.rings; ++k) {
    const int32_t radius = group.firstRadius + k;
    if (radius <= 0) continue;
    const uint32_t value =
        SDL_MapRGBA(format, group.colour.r, group.colour.g, group.colour.b, ringAlpha(group, k));
    forEachRingPixel(radius, [&](int32_t dx, int32_t dy) {
      const auto at = static_cast<size_t>(reach + dy) * size + (reach + dx);
      layer[at] = value;
      lit[at] = 1;
    });
  }
  // Pre-blended in place; 0 where no ring lies.
  std::vector<uint32_t> mask(pixelCount, 0);
  for (size_t i = 0; i < pixelCount; ++i) {
    if (lit[i] != 0) {
      mask[i] = 0xFF000000u;
      layer[i] = preblendGlowPixel(layer[i]);
    }
  }
  const SDL_Rect place{stamps.shelfX, stamps.shelfY, size, size};
  const int pitch = size * static_cast<int>(sizeof(uint32_t));
  if (SDL_UpdateTexture(stamps.colours, &place, layer.data(), pitch) != 0 ||
      (stamps.mask != nullptr && SDL_UpdateTexture(stamps.mask, &place, mask.data(), pitch) != 0)) {
    return -1;
  }
  glowCallCounts.uploads += stamps.mask != nullptr ? 2 : 1;
  stamps.shelfX += size;
  stamps.shelfHeight = std::max(stamps.shelfHeight, size);
  stamps.made.push_back(Stamp{group.firstRadius, group.rings, group.colour, group.alpha,
                              group.alphaStep, reach, place});
  return static_cast<int32_t>(stamps.made.size() - 1);
}

// Draws the quads gathered for one layer: the masks, where there are any, then the colours.
void drawStampLayer() {
  GlowStamps& stamps = screen.stamps;
  if (stamps.vertices.empty()) return;
  const auto vertexCount = static_cast<int>(stamps.vertices.size());
  const auto indexCount = static_cast<int>(stamps.indices.size());
  for (SDL_Texture* atlas : {stamps.mask, stamps.colours}) {
    if (atlas == nullptr) continue;
    SDL_RenderGeometry(game.renderer, atlas, stamps.vertices.data(), vertexCount,
                       stamps.indices.data(), indexCount);
    ++glowCallCounts.copies;
    glowCallCounts.vertices += vertexCount;
  }
  stamps.vertices.clear();
  stamps.indices.clear();
}

// Adds the quad that puts a stamp at `where`, unscaled.
void addStampQuad(const Stamp& stamp, const SDL_Rect& where) {
  GlowStamps& stamps = screen.stamps;
  const SDL_Color white{255, 255, 255, 255};
  const auto atlas = static_cast<float>(stampAtlasSize);
  const auto left = static_cast<float>(where.x);
  const auto top = static_cast<float>(where.y);
  const auto right = static_cast<float>(where.x + where.w);
  const auto bottom = static_cast<float>(where.y + where.h);
  const auto u0 = static_cast<float>(stamp.place.x) / atlas;
  const auto v0 = static_cast<float>(stamp.place.y) / atlas;
  const auto u1 = static_cast<float>(stamp.place.x + stamp.place.w) / atlas;
  const auto v1 = static_cast<float>(stamp.place.y + stamp.place.h) / atlas;
  const auto first = static_cast<int>(stamps.vertices.size());
  stamps.vertices.push_back(SDL_Vertex{{left, top}, white, {u0, v0}});
  stamps.vertices.push_back(SDL_Vertex{{right, top}, white, {u1, v0}});
  stamps.vertices.push_back(SDL_Vertex{{left, bottom}, white, {u0, v1}});
  stamps.vertices.push_back(SDL_Vertex{{right, bottom}, white, {u1, v1}});
  for (int corner : {0, 1, 2, 2, 1, 3}) stamps.indices.push_back(first + corner);
}

// Draws every group from its stamp, layer by layer (see GlowStamps). False, with nothing drawn,
// when a stamp cannot be had.
bool drawStamps(const GlowGroups& groups) {
  GlowStamps& stamps = screen.stamps;
  if (!groups.complete) return false;
  // Every stamp first: nothing is drawn unless all of them can be.
  for (size_t i = 0; i < groups.count; ++i) {
    const GlowGroup& group = groups.list[i];
    // A group whose rings all have no radius leaves no pixel.
    int32_t stamp = -1;
    if (group.rings > 0 && group.firstRadius + group.rings - 1 > 0) {
      stamp = stampOf(group);
      if (stamp < 0) return false;
    }
    stamps.chosen[i] = stamp;
  }

  int32_t topLayer = -1;
  for (size_t i = 0; i < groups.count; ++i) {
    SDL_Rect where{};
    int32_t layer = -1;
    if (stamps.chosen[i] >= 0) {
      const Stamp& stamp = stamps.made[static_cast<size_t>(stamps.chosen[i])];
      const GlowGroup& group = groups.list[i];
      where = SDL_Rect{group.centreX - stamp.reach, group.centreY - stamp.reach, stamp.place.w,
                       stamp.place.h};
      layer = 0;
      for (size_t j = 0; j < i; ++j) {
        if (stamps.layers[j] >= layer && SDL_HasIntersection(&stamps.places[j], &where)) {
          layer = stamps.layers[j] + 1;
        }
      }
      topLayer = std::max(topLayer, layer);
    }
    stamps.places[i] = where;
    stamps.layers[i] = layer;
  }
  for (int32_t layer = 0; layer <= topLayer; ++layer) {
    for (size_t i = 0; i < groups.count; ++i) {
      if (stamps.layers[i] != layer) continue;
      addStampQuad(stamps.made[static_cast<size_t>(stamps.chosen[i])], stamps.places[i]);
    }
    drawStampLayer();
  }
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
  if (!makeStampAtlases()) {
    screen.staging.assign(static_cast<size_t>(glowLayerSize) * glowLayerSize, screen.clearedValue);
  }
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
  forgetStamps();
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

bool glowStampsReady() {
  return screen.stamps.ready && screen.textureRenderer == game.renderer;
}

bool showGlowStamps(const GlowGroups& groups) {
  ensureTexture();
  if (!screen.stamps.ready) return false;
  if (drawStamps(groups)) return true;
  leaveStamps();
  return false;
}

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

const char* glowScreenWay() {
  if (screen.textureRenderer != game.renderer) return "not yet shown";
  if (screen.stamps.ready) return "stamps";
  return screen.preblended ? "pre-blended copy" : "blended copy";
}

uint32_t* preblendedGlowPixels() {
  if (!screen.preblended || screen.stamps.ready || screen.textureRenderer != game.renderer) {
    return nullptr;
  }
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
  if (screen.textureRenderer == game.renderer) {
    if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
    if (screen.stamps.colours != nullptr) SDL_DestroyTexture(screen.stamps.colours);
    if (screen.stamps.mask != nullptr) SDL_DestroyTexture(screen.stamps.mask);
  }
  forgetStamps();
  screen.texture = nullptr;
  screen.textureRenderer = nullptr;
  screen.preblended = false;
  screen.convertMarkedTiles = false;
  screen.staging = {};
  screen.vertices = {};
  screen.indices = {};
}
