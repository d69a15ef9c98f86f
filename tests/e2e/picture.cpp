// Reading the player, the blocks and the text areas out of a screenshot, and saving it as PNG.
#include "picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

namespace {

Box clip(const Picture& picture, Box box) {
  const int left = std::max(box.x, 0);
  const int top = std::max(box.y, 0);
  const int right = std::min(box.x + box.w, picture.width);
  const int bottom = std::min(box.y + box.h, picture.height);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

bool contains(Box box, int x, int y) {
  return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
}

// The run of indices around the strongest one whose counts reach three quarters of it. The
// square's rows and columns are full of pure blue; the innermost glow ring, which is pure blue
// too, adds at most a handful of pixels to any one row or column.
std::optional<std::pair<int, int>> strongRun(const std::vector<int>& counts) {
  const auto strongest = std::max_element(counts.begin(), counts.end());
  if (*strongest == 0) return std::nullopt;
  const int threshold = std::max(1, (*strongest * 3 + 3) / 4);
  int first = static_cast<int>(strongest - counts.begin());
  int last = first;
  while (first > 0 && counts[first - 1] >= threshold) --first;
  while (last + 1 < static_cast<int>(counts.size()) && counts[last + 1] >= threshold) ++last;
  return std::make_pair(first, last);
}

// The square's near edge on one axis from the run of its visible rows or columns: a run shorter
// than 20 is only believable where an edge of the window cuts the square.
std::optional<int> squareEdge(std::pair<int, int> run, int size) {
  const int length = run.second - run.first + 1;
  if (length == 20) return run.first;
  if (length > 20) return std::nullopt;
  if (run.first == 0 && run.second < size - 1) return run.second - 19;
  if (run.second == size - 1 && run.first > 0) return run.first;
  return std::nullopt;
}

}  // namespace

int countPixels(const Picture& picture, Box box, bool (*test)(Rgb)) {
  const Box inside = clip(picture, box);
  int count = 0;
  for (int y = inside.y; y < inside.y + inside.h; ++y) {
    for (int x = inside.x; x < inside.x + inside.w; ++x) count += test(picture.at(x, y)) ? 1 : 0;
  }
  return count;
}

int countPixelsOutside(const Picture& picture, const std::vector<Box>& boxes, bool (*test)(Rgb)) {
  int count = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool inBox =
          std::any_of(boxes.begin(), boxes.end(), [&](Box box) { return contains(box, x, y); });
      if (!inBox && test(picture.at(x, y))) ++count;
    }
  }
  return count;
}

std::optional<Box> boundsOf(const Picture& picture, bool (*test)(Rgb)) {
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (!test(picture.at(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return Box{left, top, right - left + 1, bottom - top + 1};
}

int countDifferences(const Picture& a, const Picture& b, Box box) {
  const Box inside = clip(a, box);
  int count = 0;
  for (int y = inside.y; y < inside.y + inside.h; ++y) {
    for (int x = inside.x; x < inside.x + inside.w; ++x) {
      const Rgb p = a.at(x, y);
      const Rgb q = b.at(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b) ++count;
    }
  }
  return count;
}

std::optional<Point> findPlayer(const Picture& picture) {
  std::vector<int> columns(picture.width, 0);
  std::vector<int> rows(picture.height, 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (isPureBlue(picture.at(x, y))) {
        ++columns[x];
        ++rows[y];
      }
    }
  }
  const auto columnRun = strongRun(columns);
  const auto rowRun = strongRun(rows);
  if (!columnRun || !rowRun) return std::nullopt;
  const auto x = squareEdge(*columnRun, picture.width);
  const auto y = squareEdge(*rowRun, picture.height);
  if (!x || !y) return std::nullopt;
  // What is visible of the square must be solid blue, not a ring that happened to pass the test.
  const Box square = clip(picture, {*x, *y, 20, 20});
  if (square.w == 0 || square.h == 0) return std::nullopt;
  if (countPixels(picture, square, isPureBlue) < square.w * square.h * 9 / 10) return std::nullopt;
  return Point{*x, *y};
}

std::vector<Box> findBlocks(const Picture& picture) {
  const int width = picture.width;
  const int height = picture.height;
  // Summed-area table of white pixels, to find the centres of solid 5 × 5 white patches: the
  // inside of a block. The glow's rings are one pixel thin and never make such a patch.
  std::vector<int> sums(static_cast<size_t>(width + 1) * (height + 1), 0);
  auto sumAt = [&](int x, int y) -> int& { return sums[static_cast<size_t>(y) * (width + 1) + x]; };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      sumAt(x + 1, y + 1) =
          (isWhite(picture.at(x, y)) ? 1 : 0) + sumAt(x, y + 1) + sumAt(x + 1, y) - sumAt(x, y);
    }
  }
  const Box scoreCorner{kPlayScoreBox.x - 2, 0, kPlayScoreBox.w + 4, kPlayScoreBox.h + 2};
  std::vector<uint8_t> solid(static_cast<size_t>(width) * height, 0);
  for (int y = 2; y < height - 2; ++y) {
    for (int x = 2; x < width - 2; ++x) {
      const int white =
          sumAt(x + 3, y + 3) - sumAt(x - 2, y + 3) - sumAt(x + 3, y - 2) + sumAt(x - 2, y - 2);
      if (white == 25 && !contains(scoreCorner, x, y))
        solid[static_cast<size_t>(y) * width + x] = 1;
    }
  }
  std::vector<Box> blocks;
  std::vector<int> stack;
  for (int start = 0; start < width * height; ++start) {
    if (!solid[start]) continue;
    int left = width, top = height, right = -1, bottom = -1;
    stack.push_back(start);
    solid[start] = 0;
    while (!stack.empty()) {
      const int index = stack.back();
      stack.pop_back();
      const int x = index % width;
      const int y = index / width;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      const int neighbours[4] = {index - 1, index + 1, index - width, index + width};
      const bool valid[4] = {x > 0, x<width - 1, y> 0, y < height - 1};
      for (int k = 0; k < 4; ++k) {
        if (valid[k] && solid[neighbours[k]]) {
          solid[neighbours[k]] = 0;
          stack.push_back(neighbours[k]);
        }
      }
    }
    const Box block{left - 2, top - 2, right - left + 5, bottom - top + 5};
    if (block.w >= 10 && block.h >= 10) blocks.push_back(block);
  }
  return blocks;
}

bool savePng(const Picture& picture, const std::string& path) {
  std::vector<uint8_t> bytes;
  bytes.reserve(picture.pixels.size() * 3);
  for (Rgb p : picture.pixels) {
    bytes.push_back(p.r);
    bytes.push_back(p.g);
    bytes.push_back(p.b);
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      bytes.data(), picture.width, picture.height, 24, picture.width * 3, SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) return false;
  const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
  SDL_FreeSurface(surface);
  return saved;
}
