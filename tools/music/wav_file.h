// Writes 16-bit PCM samples as a RIFF/WAVE file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Called by the generator's main once the track is composed, on the file it opened before
// composing. Writes `samples` (interleaved, `channels` per frame) with the canonical 44-byte
// header, little-endian whatever the machine. Returns false when not everything was written.
bool writeWav(std::FILE* file, const std::vector<int16_t>& samples, int sampleRate, int channels);
