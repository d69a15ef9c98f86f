// The echo, the reverb, the beat ducking and the final level of the looping track.
#pragma once

#include <cstdint>
#include <vector>

#include "loop_buffer.h"

// Called by the score at mixdown on its delay send. Returns the echoes alone, bouncing left
// then right every `delayFrames`, each `feedback` times the last and a little darker. The echoes
// of the last bars go on into the first ones, as they do when the track repeats.
LoopBuffer loopedPingPongDelay(const LoopBuffer& send, int64_t delayFrames, double feedback);

// Called by the score at mixdown on its reverb send. Returns the room alone (a small hall of
// comb and all-pass filters), with the tail of the last bars wrapped into the first ones.
LoopBuffer loopedReverb(const LoopBuffer& send);

// Called by the score on its pumped bus: dips the level by `depth` at every beat and lets it
// recover before the next, smoothly, so that nothing clicks.
void duckOnBeats(LoopBuffer& bus, int64_t framesPerBeat, double depth);

// Called by the score last. Removes any offset from zero, softly rounds off the loudest peaks,
// puts the loudest sample at `peakDbfs` (below full scale) and returns interleaved 16-bit
// left/right samples.
std::vector<int16_t> finishTrack(const LoopBuffer& mix, double peakDbfs);
