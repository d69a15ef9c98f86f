// The Linux folder download, which a file manager, a launcher or a shell may start from any
// folder: its files lie beside the binary, so the game changes to the binary's folder.
#include <SDL.h>
#include <unistd.h>

#include "platform/game_files.h"

void findGameFiles() {
  // SDL reads the binary's own path from the kernel, so a start through a symbolic link or by a
  // relative path finds the real folder. It needs no SDL_Init.
  char* folder = SDL_GetBasePath();
  if (folder == nullptr) return;
  // A folder that cannot be entered leaves the game where it was started, as the other builds
  // are left: it then plays without whatever it does not find there.
  [[maybe_unused]] const int status = chdir(folder);
  SDL_free(folder);
}
