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

}  // namespace

// Run by the build once per icon size: quenly2_icon SIZE FILE.png [PIXELS.rgba]. With a third
// argument it also writes the raw RGBA pixels there. Exits non-zero on bad arguments or when a
// file cannot be written.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s SIZE FILE.png [PIXELS.rgba]\n", argv[0]);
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
  bool saved = IMG_SavePNG(surface, argv[2]) == 0;
  if (!saved) std::fprintf(stderr, "quenly2_icon: cannot write %s: %s\n", argv[2], SDL_GetError());
  if (saved && argc == 4) {
    saved = saveRawPixels(surface, argv[3]);
    if (!saved) std::fprintf(stderr, "quenly2_icon: cannot write %s\n", argv[3]);
  }
  SDL_FreeSurface(surface);
  return saved ? 0 : 1;
}
