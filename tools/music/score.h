// The song itself: tempo, chords, melody, bass line and drum patterns of the looping track.
#pragma once

#include <cstdint>
#include <vector>

// 140 beats a minute, sixteen bars of four beats: 27.4 seconds, then the track repeats.
constexpr int kBeatsPerMinute = 140;
constexpr int kBars = 16;
constexpr int kStepsPerBar = 16;
constexpr int64_t kFramesPerStep = 44100 * 60 / kBeatsPerMinute / 4;
static_assert(44100 * 60 % (kBeatsPerMinute * 4) == 0, "a sixteenth note is a whole frame count");
constexpr int64_t kFramesPerBeat = 4 * kFramesPerStep;
constexpr int64_t kTrackFrames = kBars * kStepsPerBar * kFramesPerStep;

// Called by the generator's main once. Plays every note of the song into a loop and mixes it
// down; returns interleaved 16-bit stereo samples at 44100 Hz, kTrackFrames frames, peaking at
// -1 dBFS, whose last frame leads seamlessly into the first.
std::vector<int16_t> composeTrack();
