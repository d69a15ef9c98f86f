// A 600 × 600 window with a software renderer on SDL's dummy video driver, for tests that draw
// and read the pixels back.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// Starts SDL's video, makes the window and a software renderer, and stores them in `game`.
// With `withGlowLayer`, also makes the glow layer.
void openHeadlessScreen(bool withGlowLayer = true);

// Releases what openHeadlessScreen made and stops SDL.
void closeHeadlessScreen();

// One pixel of what has been drawn so far, as 0xRRGGBBAA.
uint32_t readPixel(int x, int y);

// The whole 600 × 600 picture drawn so far, row by row, each pixel as 0xRRGGBBAA.
std::vector<uint32_t> readScreen();

// One pixel of the glow layer, as stored (0xRRGGBBAA).
uint32_t glowPixel(int x, int y);
