// Reads a PCM WAV file into its format fields and samples, for the tests of the soundtrack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavData {
  bool ok = false;
  std::string problem;  // why reading failed, when not `ok`
  uint16_t format = 0;  // 1 for integer PCM
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  std::vector<int16_t> samples;  // interleaved; only filled for 16-bit files
};

// Walks the RIFF chunks of the file at `path` ("fmt " before "data", skipping unknown ones)
// and returns the "fmt " fields and the "data" samples.
WavData readWav(const std::string& path);

// The whole file at `path` as bytes; empty when it cannot be read.
std::vector<unsigned char> readFileBytes(const std::string& path);
