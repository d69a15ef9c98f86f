// Builds whose game is started in the folder of its files: they are already in the working folder.
#include "platform/game_files.h"

void findGameFiles() {}
