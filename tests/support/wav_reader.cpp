// Reads a PCM WAV file into its format fields and samples, for the tests of the soundtrack.
#include "support/wav_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

uint32_t littleEndian(const std::vector<unsigned char>& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
  return value;
}

bool tagAt(const std::vector<unsigned char>& bytes, size_t at, const char* tag) {
  return bytes.size() >= at + 4 && std::equal(tag, tag + 4, bytes.begin() + static_cast<long>(at));
}

}  // namespace

std::vector<unsigned char> readFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

WavData readWav(const std::string& path) {
  WavData wav;
  const std::vector<unsigned char> bytes = readFileBytes(path);
  if (!tagAt(bytes, 0, "RIFF") || !tagAt(bytes, 8, "WAVE")) {
    wav.problem = "not a RIFF/WAVE file";
    return wav;
  }
  if (littleEndian(bytes, 4, 4) + 8 != bytes.size()) {
    wav.problem = "the RIFF size does not match the file size";
    return wav;
  }
  bool haveFormat = false;
  bool haveData = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const size_t size = littleEndian(bytes, at + 4, 4);
    const size_t body = at + 8;
    if (body + size > bytes.size()) {
      wav.problem = "a chunk runs past the end of the file";
      return wav;
    }
    if (tagAt(bytes, at, "fmt ") && size >= 16) {
      wav.format = static_cast<uint16_t>(littleEndian(bytes, body, 2));
      wav.channels = static_cast<uint16_t>(littleEndian(bytes, body + 2, 2));
      wav.sampleRate = littleEndian(bytes, body + 4, 4);
      wav.byteRate = littleEndian(bytes, body + 8, 4);
      wav.blockAlign = static_cast<uint16_t>(littleEndian(bytes, body + 12, 2));
      wav.bitsPerSample = static_cast<uint16_t>(littleEndian(bytes, body + 14, 2));
      haveFormat = true;
    } else if (tagAt(bytes, at, "data")) {
      if (wav.bitsPerSample == 16) {
        for (size_t i = body; i + 1 < body + size; i += 2) {
          wav.samples.push_back(static_cast<int16_t>(littleEndian(bytes, i, 2)));
        }
      }
      haveData = true;
    }
    at = body + size + (size % 2);  // chunks are padded to an even length
  }
  if (!haveFormat || !haveData) {
    wav.problem = "missing the fmt or the data chunk";
    return wav;
  }
  wav.ok = true;
  return wav;
}
