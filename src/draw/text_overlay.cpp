// The text the game shows: the running score during play and the three lines of the game-over screen.
#include "draw/text_overlay.h"

#include "shell/game_state.h"

void loadTextAssets() {}

void drawScore() {}

void drawGameOverScreen() {}

void closeFonts() {}
