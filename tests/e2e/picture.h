// Screenshots of the game window as plain pixels, and what the end-to-end tests read from them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Seconds on the steady clock: the time base of every measurement in these tests.
inline double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Rgb&) const = default;
};

// A rectangle in window pixels: left, top, width, height.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Box&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row, top row first
  double seconds = 0.0;     // steady-clock time at which it was taken
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline bool isBlack(Rgb p) {
  return p.r == 0 && p.g == 0 && p.b == 0;
}
inline bool isLit(Rgb p) {
  return !isBlack(p);
}
inline bool isWhite(Rgb p) {
  return p.r == 255 && p.g == 255 && p.b == 255;
}
inline bool isPureBlue(Rgb p) {
  return p.r == 0 && p.g == 0 && p.b == 255;
}
// Anything with a blue cast: the player's square and its glow; text and blocks are grey.
inline bool isBluish(Rgb p) {
  return p.b > p.r || p.b > p.g;
}
// Lit but neither white nor black: the fading glow rings, never the text or a square.
inline bool isHalfLit(Rgb p) {
  return isLit(p) && !isWhite(p);
}

// How many pixels of `box` (clipped to the picture) satisfy `test`.
int countPixels(const Picture& picture, Box box, bool (*test)(Rgb));

// The pixels outside every box of `boxes` that satisfy `test`.
int countPixelsOutside(const Picture& picture, const std::vector<Box>& boxes, bool (*test)(Rgb));

// The smallest box holding every pixel that satisfies `test`; empty when none does.
std::optional<Box> boundsOf(const Picture& picture, bool (*test)(Rgb));

// How many pixels of `box` differ between two pictures of the same size.
int countDifferences(const Picture& a, const Picture& b, Box box);

// The top-left corner of the player's blue 20 × 20 square, also when the square stands partly
// outside the window at an edge. Empty when no whole-looking square is found (none drawn, or
// covered by a block).
std::optional<Point> findPlayer(const Picture& picture);

// The falling blocks: solid white areas of at least 10 × 10 pixels, outside the score's corner.
// Overlapping blocks come out as one box.
std::vector<Box> findBlocks(const Picture& picture);

// Where the game draws its text: the score during play, and the three game-over lines (clipped
// to the window).
inline constexpr Box kPlayScoreBox{10, 0, 70, 90};
inline constexpr Box kContinueBox{10, 100, 590, 100};
inline constexpr Box kScoreLabelBox{10, 200, 590, 100};
inline constexpr Box kGameOverScoreBox{10, 300, 300, 100};

// Saves the picture as a PNG file; false when it could not be written.
bool savePng(const Picture& picture, const std::string& path);
