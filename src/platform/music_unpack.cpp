// Decodes the web game's padded Ogg Vorbis track into the WAV file the game opens, with the
// stb_vorbis decoder compiled into the game: every browser then gets the same samples, whatever
// formats its own audio decoders know.
#include "platform/music_unpack.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace {

std::vector<unsigned char> readWhole(const char* path) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  unsigned char chunk[16384];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  return bytes;
}

void putLittleEndian(unsigned char*& at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) *at++ = static_cast<unsigned char>(value >> (8 * i));
}

void putTag(unsigned char*& at, const char* tag) {
  for (int i = 0; i < 4; ++i) *at++ = static_cast<unsigned char>(tag[i]);
}

// The canonical 44-byte header of a 16-bit stereo PCM file of `frames` frames.
bool writeHeader(std::FILE* file, uint32_t frames, uint32_t sampleRate) {
  const uint32_t dataBytes = frames * 4;
  unsigned char header[44];
  unsigned char* at = header;
  putTag(at, "RIFF");
  putLittleEndian(at, 36 + dataBytes, 4);
  putTag(at, "WAVE");
  putTag(at, "fmt ");
  putLittleEndian(at, 16, 4);
  putLittleEndian(at, 1, 2);  // integer PCM
  putLittleEndian(at, 2, 2);
  putLittleEndian(at, sampleRate, 4);
  putLittleEndian(at, sampleRate * 4, 4);
  putLittleEndian(at, 4, 2);
  putLittleEndian(at, 16, 2);
  putTag(at, "data");
  putLittleEndian(at, dataBytes, 4);
  return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

// Decodes the whole stream, writing only the frames between the two pads; false when the stream
// ends early or the file cannot be written.
bool decodeInto(stb_vorbis* vorbis, std::FILE* file, uint32_t keptFrames) {
  constexpr int kChunkFrames = 4096;
  std::vector<short> chunk(kChunkFrames * 2);
  std::vector<unsigned char> bytes(kChunkFrames * 4);
  int64_t frame = 0;  // of the padded stream
  const int64_t keptFrom = kMusicLoopPadFrames;
  const int64_t keptTo = keptFrom + keptFrames;
  while (frame < keptTo) {
    const int got =
        stb_vorbis_get_samples_short_interleaved(vorbis, 2, chunk.data(), kChunkFrames * 2);
    if (got <= 0) return false;
    const int64_t from = frame < keptFrom ? keptFrom - frame : 0;
    const int64_t to = frame + got > keptTo ? keptTo - frame : got;
    size_t length = 0;
    for (int64_t i = from * 2; i < to * 2; ++i) {
      const auto sample = static_cast<uint16_t>(chunk[static_cast<size_t>(i)]);
      bytes[length++] = static_cast<unsigned char>(sample);
      bytes[length++] = static_cast<unsigned char>(sample >> 8);
    }
    if (length > 0 && std::fwrite(bytes.data(), 1, length, file) != length) return false;
    frame += got;
  }
  return true;
}

}  // namespace

bool unpackLoopedOgg(const char* oggPath, const char* wavPath) {
  const std::vector<unsigned char> ogg = readWhole(oggPath);
  if (ogg.empty()) return false;
  int error = 0;
  stb_vorbis* vorbis =
      stb_vorbis_open_memory(ogg.data(), static_cast<int>(ogg.size()), &error, nullptr);
  if (vorbis == nullptr) return false;
  const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
  // The length from the last page's position: a file cut short has none that fits.
  const int64_t paddedFrames = stb_vorbis_stream_length_in_samples(vorbis);
  bool written = false;
  if (info.channels == 2 && paddedFrames > 2 * kMusicLoopPadFrames) {
    const auto keptFrames = static_cast<uint32_t>(paddedFrames - 2 * kMusicLoopPadFrames);
    const std::string partial = std::string(wavPath) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file != nullptr) {
      written =
          writeHeader(file, keptFrames, info.sample_rate) && decodeInto(vorbis, file, keptFrames);
      written = std::fclose(file) == 0 && written;
      written = written && std::rename(partial.c_str(), wavPath) == 0;
      if (!written) std::remove(partial.c_str());
    }
  }
  stb_vorbis_close(vorbis);
  return written;
}
