// The desktop's music needs no preparing: the build places quenly2.wav beside the game.
#include "platform/music.h"

void prepareMusic() {}
