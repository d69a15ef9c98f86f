// The web game's music: the page downloads quenly2.ogg, a fraction of the WAV's size, into the
// virtual file system; it is decoded here into the quenly2.wav that the mixer opens.
#include "platform/music.h"

#include <cstdio>

#include "platform/music_unpack.h"

// The compressed file is dropped once decoded (or found undecodable): it is of no further use.
// A missing or broken one leaves no quenly2.wav, which the game takes as a missing track.
void prepareMusic() {
  unpackLoopedOgg("quenly2.ogg", "quenly2.wav");
  std::remove("quenly2.ogg");
}
