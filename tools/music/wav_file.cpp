// Writes 16-bit PCM samples as a RIFF/WAVE file.
#include "wav_file.h"

namespace {

// Shifting takes bytes from the value, not from memory, so the order is the same on any machine:
// 44100 (0xAC44) at width 4 gives 44 AC 00 00. Width must not exceed 4, the size of `value`.
void putLittleEndian(std::vector<unsigned char>& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putTag(std::vector<unsigned char>& bytes, const char* tag) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(tag[i]));
}

}  // namespace

bool writeWav(std::FILE* file, const std::vector<int16_t>& samples, int sampleRate, int channels) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
  std::vector<unsigned char> bytes;
  bytes.reserve(44 + dataBytes);
  putTag(bytes, "RIFF");
  // Counts what follows this field: the 44-byte header less the 8 bytes of tag and size, plus the
  // samples.
  putLittleEndian(bytes, 36 + dataBytes, 4);
  putTag(bytes, "WAVE");
  putTag(bytes, "fmt ");
  putLittleEndian(bytes, 16, 4);
  putLittleEndian(bytes, 1, 2);  // integer PCM
  putLittleEndian(bytes, static_cast<uint32_t>(channels), 2);
  putLittleEndian(bytes, static_cast<uint32_t>(sampleRate), 4);
  // Bytes per second: 44100 Hz stereo gives 44100 * 4 = 176400.
  putLittleEndian(bytes, static_cast<uint32_t>(sampleRate) * blockAlign, 4);
  putLittleEndian(bytes, blockAlign, 2);
  putLittleEndian(bytes, 16, 2);
  putTag(bytes, "data");
  putLittleEndian(bytes, dataBytes, 4);
  for (int16_t sample : samples) putLittleEndian(bytes, static_cast<uint16_t>(sample), 2);

  // With an element size of 1, fwrite returns a byte count, so a partial write compares unequal.
  // The file stays open for the caller.
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}
