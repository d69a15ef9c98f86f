// Writes the web game's track before it is encoded: the loop with a wrap-around pad at each end.
//   quenly2_musicpad TRACK.wav PADDED.wav
// Run by the build between the generator and the Ogg Vorbis encoder (encode_track.cmake). The
// last kMusicLoopPadFrames frames go before the track and the first ones after it, so that the
// encoder sees, at each end, what the looping game plays there; the web game's decoder cuts both
// pads off again. Prints the comment the encoder adds, the loop's length as kMusicLengthTag says,
// by which the decoder refuses a file of any other length.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/music_unpack.h"
#include "wav_file.h"

namespace {

uint32_t littleEndian(const unsigned char* at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// The 16-bit stereo samples of a RIFF/WAVE file, walking its chunks; empty when it is not one.
std::vector<int16_t> readStereoTrack(const std::string& path, uint32_t& sampleRate) {
  std::vector<int16_t> samples;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return samples;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return samples;
  }
  bool stereo16 = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = littleEndian(&bytes[at + 4], 4);
    const size_t body = at + 8;
    if (body + size > bytes.size()) break;
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      stereo16 = littleEndian(&bytes[body], 2) == 1 && littleEndian(&bytes[body + 2], 2) == 2 &&
                 littleEndian(&bytes[body + 14], 2) == 16;
      sampleRate = littleEndian(&bytes[body + 4], 4);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0 && stereo16) {
      for (size_t i = 0; i + 1 < size; i += 2) {
        samples.push_back(static_cast<int16_t>(littleEndian(&bytes[body + i], 2)));
      }
      return samples;
    }
    at = body + size + (size & 1);
  }
  return samples;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TRACK.wav PADDED.wav\n",
                 argc > 0 ? argv[0] : "quenly2_musicpad");
    return 2;
  }
  uint32_t sampleRate = 0;
  const std::vector<int16_t> track = readStereoTrack(argv[1], sampleRate);
  const size_t padSamples = static_cast<size_t>(kMusicLoopPadFrames) * 2;
  if (track.size() < padSamples) {
    std::fprintf(stderr, "quenly2_musicpad: %s is no 16-bit stereo WAV longer than its pads\n",
                 argv[1]);
    return 1;
  }
  std::vector<int16_t> padded(track.end() - static_cast<std::ptrdiff_t>(padSamples), track.end());
  padded.insert(padded.end(), track.begin(), track.end());
  padded.insert(padded.end(), track.begin(),
                track.begin() + static_cast<std::ptrdiff_t>(padSamples));
  const std::string target = argv[2];
  std::FILE* file = std::fopen(target.c_str(), "wb");
  bool written = file != nullptr && writeWav(file, padded, static_cast<int>(sampleRate), 2);
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "quenly2_musicpad: cannot write %s: %s\n", argv[2], std::strerror(errno));
    std::remove(target.c_str());
    return 1;
  }
  std::printf("%s=%zu\n", kMusicLengthTag, track.size() / 2);
  return 0;
}
