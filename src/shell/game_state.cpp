// Storage of the one game record; its initial values are those of a freshly started program.
#include "shell/game_state.h"

GameState game;
