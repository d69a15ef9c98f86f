// Turns the web game's compressed track back into the WAV the game opens: the Ogg Vorbis file the
// page downloads holds the loop with a short wrap-around pad at each end, which is trimmed here.
#pragma once

// Frames of the track copied around each end before encoding: the encoder's overlapping windows
// then see, at each end, what the loop really plays next, and the decoded track meets itself with
// no gap and no click once both pads are cut off. The build's encoder and this decoder share it.
constexpr int kMusicLoopPadFrames = 4096;

// The Vorbis comment the build adds when encoding, "QUENLY2_LOOP_FRAMES=<frames>": the loop's
// length in frames without its pads. Neither the stream's last page nor the decoder can tell a
// file cut short from a whole one; this can, so a track of any other length is refused.
constexpr char kMusicLengthTag[] = "QUENLY2_LOOP_FRAMES";

// Called by the web game's start-up (src/platform/music_web.cpp) before the mixer opens the track,
// and by the tests. Decodes the Ogg Vorbis file at `oggPath` (stereo), drops kMusicLoopPadFrames
// at each end and writes the rest as a 16-bit PCM WAV file at `wavPath`, whole or not at all (a
// partial file beside it is renamed once complete). Returns false, writing nothing, when the file
// is missing, is no stereo Ogg Vorbis, is too short to hold its two pads, or its stream ends
// before the length its last page gives.
bool unpackLoopedOgg(const char* oggPath, const char* wavPath);
