// Entry point of Quenly 2: arguments are ignored, the exit status comes from the game's life.
#include "platform/music.h"
#include "shell/lifecycle.h"

int main(int, char**) {
  prepareMusic();
  return runGame();
}
