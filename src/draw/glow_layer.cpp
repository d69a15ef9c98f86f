// The glow layer: fading rings under the player and every block, drawn in software each play frame.
#include "draw/glow_layer.h"

#include "shell/game_state.h"

void createGlowLayer() {
  game.glowSurface = SDL_CreateRGBSurfaceWithFormat(0, 600, 600, 32, SDL_PIXELFORMAT_RGBA8888);
}

void plotCircle(int32_t, int32_t, int32_t, SDL_Color) {}

void drawGlowLayer() {}

void clearGlowLayer() {}

void destroyGlowLayer() {
  SDL_FreeSurface(game.glowSurface);
  game.glowSurface = nullptr;
}
