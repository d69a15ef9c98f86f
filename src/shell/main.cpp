// Entry point of Quenly 2: arguments are ignored, the exit status comes from the game's life.
#include "platform/game_files.h"
#include "platform/music.h"
#include "shell/lifecycle.h"

int main(int, char**) {
  findGameFiles();
  prepareMusic();
  return runGame();
}
