// Turns the web game's compressed track back into the WAV the game opens: the Ogg Vorbis file the
// page downloads holds the loop with a short wrap-around pad at each end, which is trimmed here.
#pragma once

#include <cstddef>
#include <cstdint>

// Frames of the track copied around each end before encoding: the encoder's overlapping windows
// then see, at each end, what the loop really plays next, and the decoded track meets itself with
// no gap and no click once both pads are cut off. The build's encoder and this decoder share it.
constexpr int kMusicLoopPadFrames = 4096;

// The Vorbis comment the build adds when encoding, "QUENLY2_LOOP_FRAMES=<frames>": the loop's
// length in frames without its pads. Neither the stream's last page nor the decoder can tell a
// file cut short from a whole one; this can, so a track of any other length is refused.
constexpr char kMusicLengthTag[] = "QUENLY2_LOOP_FRAMES";

// The only rate the track may have: the one the game's mixer opens (src/shell/lifecycle.cpp).
constexpr uint32_t kMusicSampleRate = 44100;

// The longest loop accepted, a minute (the game's is half that): the decoded WAV stays a few MB
// in the browser's memory and every size in its header far from 32 bits.
constexpr int64_t kMusicMaxFrames = 60 * int64_t{kMusicSampleRate};

// The largest compressed file read at all; the game's is a few hundred KB.
constexpr int64_t kMusicMaxOggBytes = 4 << 20;

// The decoder's whole working memory, taken once per decode: stb_vorbis allocates nothing else,
// so a header that asks for more (a codebook can ask for 200 MB in a few bytes) fails here
// cleanly instead of exhausting the web game's fixed heap, which would stop the game. The game's
// track needs 226,600 bytes on a 64-bit machine (the smallest buffer that decodes it whole), less
// in the browser's 32 bits; the rest is margin for another loop or another encoding.
constexpr size_t kMusicDecoderBytes = 512 * 1024;

// Called by the web game's start-up (src/platform/music_web.cpp) before the mixer opens the track,
// and by the tests. Decodes the Ogg Vorbis file at `oggPath` (stereo, kMusicSampleRate, at most
// kMusicMaxOggBytes), drops kMusicLoopPadFrames at each end and writes the rest as a 16-bit PCM
// WAV file at `wavPath`, whole or not at all (a partial file beside it is renamed once complete,
// removed on any failure). Returns false, leaving neither file, when the file is missing, too
// large, not whole Ogg pages ending the stream, holds a comment header whose lengths run past its
// own packet, is no stereo Ogg Vorbis at the game's rate, lacks the length comment or declares a
// length out of range, needs more than kMusicDecoderBytes to decode, or decodes to any other
// length than its comment says.
bool unpackLoopedOgg(const char* oggPath, const char* wavPath);
