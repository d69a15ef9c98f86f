// The synthesised instruments of the track: drums, bass, lead, pad and pluck, one note at a time.
#pragma once

#include <cstdint>

#include "loop_buffer.h"

// The one source of noise for the drums: xorshift32 from a fixed seed, so every run of the
// generator makes the same bytes. Owned by the score, passed to each noisy instrument in turn.
struct Noise {
  uint32_t state = 0x51a7e5u;
};

// Each play* function is called by the score once per note. It renders the whole note, its
// release included, into the buses of `mix` from `frame` on (wrapping past the loop's end), and
// ends at exactly zero so that no note clicks when it stops. `gain` is the note's loudness.
// `gateFrames` is how long a pitched note is held before its release.
void playKick(Mixdown& mix, int64_t frame, double gain);
void playSnare(Mixdown& mix, Noise& noise, int64_t frame, double gain);
void playClap(Mixdown& mix, Noise& noise, int64_t frame, double gain);
void playHat(Mixdown& mix, Noise& noise, int64_t frame, double gain, bool open);
void playCrash(Mixdown& mix, Noise& noise, int64_t frame, double gain);
void playBass(Mixdown& mix, int64_t frame, int64_t gateFrames, int midiNote, double gain);
void playLead(Mixdown& mix, int64_t frame, int64_t gateFrames, int midiNote, double gain);
void playPad(Mixdown& mix, int64_t frame, int64_t gateFrames, int midiNote, double gain);
void playPluck(Mixdown& mix, int64_t frame, int midiNote, double gain, double pan);
