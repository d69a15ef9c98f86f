// Draws the desktop icon of Quenly 2 at one size and saves it as a PNG: the player's blue square
// in its fading blue glow rings, on a transparent background. It can also save the same pixels raw,
// which the build compiles into the game as its window's icon.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "draw/glow_layer.h"

namespace {

// The game's own proportions, in playfield pixels: the player is 20 wide, and its glow is 15
// rings of radii 10..24 whose alpha falls by 17 per ring from 255. The icon shows them scaled so
// that the outermost ring just fits, with one playfield pixel to spare on each side.
constexpr double kSquareHalf = 10.0;
constexpr double kInnerRing = 10.0;
constexpr int kRings = 15;
constexpr int kAlphaStep = 17;
constexpr double kHalfExtent = 25.0;
constexpr double kMinRingSpacing = 2.0;

void setPixel(SDL_Surface* surface, int column, int row, SDL_Color colour) {
  if (column < 0 || row < 0 || column >= surface->w || row >= surface->h) return;
  auto* pixels = static_cast<Uint32*>(surface->pixels);
  pixels[row * (surface->pitch / 4) + column] =
      SDL_MapRGBA(surface->format, colour.r, colour.g, colour.b, colour.a);
}

// The game's own midpoint ring (RingWalk, from the glow layer) with eight-way symmetry, mirrored
// about the corner `centre` shared by four pixels rather than about one pixel, so that a ring sits
// exactly in the middle of an even-sized icon; and unlike the glow, the ring's four axis points
// are set. Rings of consecutive radii leave the same scattered gaps as the game's glow.
void plotRing(SDL_Surface* surface, int centre, int radius, SDL_Color colour) {
  for (RingWalk walk{radius}; walk.far >= walk.near; stepRing(walk)) {
    const int points[2][2] = {{walk.far, walk.near}, {walk.near, walk.far}};
    for (const auto& point : points) {
      const int dx = point[0];
      const int dy = point[1];
      setPixel(surface, centre + dx, centre + dy, colour);
      setPixel(surface, centre - 1 - dx, centre + dy, colour);
      setPixel(surface, centre + dx, centre - 1 - dy, colour);
      setPixel(surface, centre - 1 - dx, centre - 1 - dy, colour);
    }
  }
}

// Fills `surface` (size × size, all transparent) with the icon.
void drawIcon(SDL_Surface* surface, int size) {
  const double scale = size / (2.0 * kHalfExtent);
  const int centre = size / 2;
  // The game's rings at their scaled radii. Small icons keep only every few rings, so that rings
  // stay at least two icon pixels apart and do not melt into a disc; each ring is drawn about half
  // as thick as the space between rings.
  const int ringStep = std::max(1, static_cast<int>(std::ceil(kMinRingSpacing / scale)));
  const double spacing = ringStep * scale;
  const int ringWidth = std::max(1, static_cast<int>(spacing / 2.0 + 0.5));
  // Rings that would touch the square are left out, as the square covers most of them in the game
  // too; a dark pixel between square and glow keeps the square a square at small sizes.
  const int clearRadius = static_cast<int>(std::ceil(kSquareHalf * scale)) + ringWidth;
  int firstRing = 0;
  while (static_cast<int>((kInnerRing + firstRing) * scale + 0.5) < clearRadius) ++firstRing;
  for (int ring = firstRing; ring < kRings; ring += ringStep) {
    const int radius = static_cast<int>((kInnerRing + ring) * scale + 0.5);
    const auto alpha = static_cast<Uint8>(255 - kAlphaStep * ring);
    for (int width = 0; width < ringWidth; ++width) {
      plotRing(surface, centre, radius - width, SDL_Color{0, 0, 255, alpha});
    }
  }
  // The player's square on top, opaque, covering its pixels whose centres lie inside it.
  const double half = kSquareHalf * scale;
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const double x = column + 0.5 - size / 2.0;
      const double y = row + 0.5 - size / 2.0;
      if (x > -half && x < half && y > -half && y < half) {
        setPixel(surface, column, row, SDL_Color{0, 0, 255, 255});
      }
    }
  }
}

// Writes the surface's pixels as bytes red, green, blue, alpha, row after row from the top.
bool saveRawPixels(SDL_Surface* surface, const char* path) {
  std::ofstream out(path, std::ios::binary);
  const auto* bytes = static_cast<const char*>(surface->pixels);
  for (int row = 0; row < surface->h && out; ++row) {
    out.write(bytes + row * surface->pitch, surface->w * 4);
  }
  return static_cast<bool>(out);
}

// The same pixels as an 8-bit surface with a palette (alpha in the palette), when the drawing has
// 256 colours or fewer, as it has at every size; null otherwise. Saved so, the PNG holds one byte a
// pixel instead of four and is about a third of the size: the web page's icons count on a phone's
// connection. The desktop's icons stay RGBA, the form Windows is sure to read inside an .ico.
SDL_Surface* paletteCopy(SDL_Surface* surface) {
  std::vector<Uint32> colours;
  std::vector<Uint8> indices;
  indices.reserve(static_cast<size_t>(surface->w) * surface->h);
  for (int row = 0; row < surface->h; ++row) {
    const auto* line = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                       row * surface->pitch);
    for (int column = 0; column < surface->w; ++column) {
      const auto found = std::find(colours.begin(), colours.end(), line[column]);
      if (found == colours.end() && colours.size() == 256) return nullptr;
      if (found == colours.end()) colours.push_back(line[column]);
      indices.push_back(static_cast<Uint8>(std::find(colours.begin(), colours.end(), line[column]) -
                                           colours.begin()));
    }
  }
  SDL_Surface* copy =
      SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 8, SDL_PIXELFORMAT_INDEX8);
  if (copy == nullptr) return nullptr;
  std::vector<SDL_Color> palette;
  for (Uint32 colour : colours) {
    SDL_Color entry{};
    SDL_GetRGBA(colour, surface->format, &entry.r, &entry.g, &entry.b, &entry.a);
    palette.push_back(entry);
  }
  // A palette of just these colours, so that the file's palette is no longer than the drawing's.
  SDL_Palette* own = SDL_AllocPalette(static_cast<int>(palette.size()));
  if (own == nullptr || SDL_SetPaletteColors(own, palette.data(), 0, own->ncolors) != 0 ||
      SDL_SetSurfacePalette(copy, own) != 0) {
    SDL_FreePalette(own);
    SDL_FreeSurface(copy);
    return nullptr;
  }
  SDL_FreePalette(own);
  for (int row = 0; row < surface->h; ++row) {
    std::copy_n(indices.begin() + static_cast<ptrdiff_t>(row) * surface->w, surface->w,
                static_cast<Uint8*>(copy->pixels) + row * copy->pitch);
  }
  return copy;
}

}  // namespace

// Run by the build once per icon size: quenly2_icon [--palette] SIZE FILE.png [PIXELS.rgba]. With
// --palette the PNG is saved with a palette (the web page's icons); without it, as RGBA, which
// every desktop and the Windows .ico take. With PIXELS.rgba it also writes the raw RGBA pixels
// there. Exits non-zero on bad arguments or when a file cannot be written.
int main(int argc, char** argv) {
  const bool withPalette = argc > 1 && std::string(argv[1]) == "--palette";
  if (withPalette) {
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: quenly2_icon [--palette] SIZE FILE.png [PIXELS.rgba]\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 8 || size > 1024) {
    std::fprintf(stderr, "quenly2_icon: size must be 8..1024, not %s\n", argv[1]);
    return 2;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) {
    std::fprintf(stderr, "quenly2_icon: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 0));
  drawIcon(surface, size);
  SDL_Surface* palette = withPalette ? paletteCopy(surface) : nullptr;
  bool saved = IMG_SavePNG(palette != nullptr ? palette : surface, argv[2]) == 0;
  SDL_FreeSurface(palette);
  if (!saved) std::fprintf(stderr, "quenly2_icon: cannot write %s: %s\n", argv[2], SDL_GetError());
  if (saved && argc == 4) {
    saved = saveRawPixels(surface, argv[3]);
    if (!saved) std::fprintf(stderr, "quenly2_icon: cannot write %s\n", argv[3]);
  }
  SDL_FreeSurface(surface);
  return saved ? 0 : 1;
}
