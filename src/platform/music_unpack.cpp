// Decodes the web game's padded Ogg Vorbis track into the WAV file the game opens, with the
// stb_vorbis decoder compiled into the game: every browser then gets the same samples, whatever
// formats its own audio decoders know.
#include "platform/music_unpack.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace {

// The whole file, or nothing when it cannot be read or is larger than `limit`: its size is asked
// first, so an oversized file is never read into memory.
std::vector<unsigned char> readAtMost(const char* path, int64_t limit) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return bytes;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size > 0 && size <= limit && std::fseek(file, 0, SEEK_SET) == 0) {
    bytes.resize(static_cast<size_t>(size));
    // A file that grew or shrank meanwhile is not the one that was measured.
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fgetc(file) != EOF) {
      bytes.clear();
    }
  }
  std::fclose(file);
  return bytes;
}

// Whether `bytes` are whole Ogg pages end to end, each with its checksum right, the last one (and
// only it) marking the end of the stream. The decoder cannot tell alone: it takes the length from
// the last page it finds, and reads bytes missing from the end as zeros.
bool isWholeOggStream(const std::vector<unsigned char>& bytes) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    table[i] = crc;
  }
  constexpr size_t kHeaderBytes = 27;
  size_t at = 0;
  bool ended = false;
  while (at < bytes.size()) {
    if (ended || bytes.size() - at < kHeaderBytes || std::memcmp(&bytes[at], "OggS", 4) != 0 ||
        bytes[at + 4] != 0) {
      return false;
    }
    const size_t segments = bytes[at + 26];
    if (bytes.size() - at - kHeaderBytes < segments) return false;
    size_t length = kHeaderBytes + segments;
    for (size_t i = 0; i < segments; ++i) length += bytes[at + kHeaderBytes + i];
    if (bytes.size() - at < length) return false;
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
      // The checksum is taken with its own four bytes as zeros.
      const unsigned char byte = i >= 22 && i < 26 ? 0 : bytes[at + i];
      crc = (crc << 8) ^ table[(crc >> 24) ^ byte];
    }
    const uint32_t stored = bytes[at + 22] | bytes[at + 23] << 8 | bytes[at + 24] << 16 |
                            static_cast<uint32_t>(bytes[at + 25]) << 24;
    if (crc != stored) return false;
    ended = (bytes[at + 5] & 0x04) != 0;
    at += length;
  }
  return ended;
}

uint32_t littleEndian32(const unsigned char* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// The stream's second packet, the comment header, as the decoder reads it: from the first segment
// of the second page on, across pages while a segment is full (255 bytes). Empty when the first
// page holds more than one packet or the second page goes on with one, where the decoder and this
// reading could take different bytes for the comments. `bytes` are whole Ogg pages (see
// isWholeOggStream).
std::vector<unsigned char> commentPacket(const std::vector<unsigned char>& bytes) {
  constexpr size_t kHeaderBytes = 27;
  std::vector<unsigned char> packet;
  size_t at = 0;
  for (int page = 0; at < bytes.size(); ++page) {
    const size_t segments = bytes[at + 26];
    const unsigned char* lacing = &bytes[at + kHeaderBytes];
    size_t body = at + kHeaderBytes + segments;
    const bool continued = (bytes[at + 5] & 0x01) != 0;
    if (page == 0) {
      // Only the identification header: full segments, then one that ends it.
      if (segments == 0 || continued || lacing[segments - 1] == 255) return {};
      for (size_t i = 0; i + 1 < segments; ++i) {
        if (lacing[i] != 255) return {};
      }
    } else {
      if (continued != (page > 1)) return {};
      for (size_t i = 0; i < segments; ++i) {
        packet.insert(packet.end(), bytes.begin() + static_cast<long>(body),
                      bytes.begin() + static_cast<long>(body + lacing[i]));
        body += lacing[i];
        if (lacing[i] < 255) return packet;
      }
    }
    size_t length = kHeaderBytes + segments;
    for (size_t i = 0; i < segments; ++i) length += lacing[i];
    at += length;
  }
  return {};
}

// Whether every length in the comment header, the vendor's, the comments' count and each
// comment's, stays within the packet that holds them. The decoder reads them into signed ints and,
// in the fixed working memory it is given, checks its room with signed sums: a length near 2^31
// wraps past that check and the comment is written about 2 GB away, and a count near 2^29 makes
// its list of pointers a few bytes long. Bounded by the packet, which is bounded by the file, no
// sum comes near the limit.
bool commentsFitTheirPacket(const std::vector<unsigned char>& packet) {
  size_t at = 7;  // the packet's type and "vorbis"
  uint32_t value = 0;
  const auto field = [&]() {
    if (packet.size() < at || packet.size() - at < 4) return false;
    value = littleEndian32(&packet[at]);
    at += 4;
    return true;
  };
  if (!field() || value > packet.size() - at) return false;
  at += value;
  if (!field()) return false;
  const uint32_t count = value;
  // Each comment takes at least its four bytes of length.
  if (count > (packet.size() - at) / 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!field() || value > packet.size() - at) return false;
    at += value;
  }
  return true;
}

// The loop's length from the build's comment, or -1 when there is not exactly one such comment
// holding a number from 1 to kMusicMaxFrames: the number is read without ever overflowing, so no
// length of any size can wrap into an accepted one.
int64_t declaredFrames(stb_vorbis* vorbis) {
  const stb_vorbis_comment comments = stb_vorbis_get_comment(vorbis);
  const size_t tagLength = std::strlen(kMusicLengthTag);
  int64_t frames = -1;
  int found = 0;
  for (int i = 0; i < comments.comment_list_length; ++i) {
    const char* comment = comments.comment_list[i];
    if (std::strncmp(comment, kMusicLengthTag, tagLength) != 0 || comment[tagLength] != '=') {
      continue;
    }
    ++found;
    const char* digit = comment + tagLength + 1;
    frames = *digit == '\0' ? -1 : 0;
    for (; *digit != '\0' && frames >= 0; ++digit) {
      if (*digit < '0' || *digit > '9') {
        frames = -1;
      } else {
        frames = frames * 10 + (*digit - '0');
        if (frames > kMusicMaxFrames) frames = -1;
      }
    }
  }
  return found == 1 && frames > 0 ? frames : -1;
}

void putLittleEndian(unsigned char*& at, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) *at++ = static_cast<unsigned char>(value >> (8 * i));
}

void putTag(unsigned char*& at, const char* tag) {
  for (int i = 0; i < 4; ++i) *at++ = static_cast<unsigned char>(tag[i]);
}

// The canonical 44-byte header of a 16-bit stereo PCM file of `frames` frames at the game's rate;
// `frames` is at most kMusicMaxFrames, so every size fits its 32 bits.
bool writeHeader(std::FILE* file, int64_t frames) {
  static_assert(36 + kMusicMaxFrames * 4 <= UINT32_MAX, "the WAV's sizes must fit 32 bits");
  const auto dataBytes = static_cast<uint32_t>(frames * 4);
  unsigned char header[44];
  unsigned char* at = header;
  putTag(at, "RIFF");
  putLittleEndian(at, 36 + dataBytes, 4);
  putTag(at, "WAVE");
  putTag(at, "fmt ");
  putLittleEndian(at, 16, 4);
  putLittleEndian(at, 1, 2);  // integer PCM
  putLittleEndian(at, 2, 2);
  putLittleEndian(at, kMusicSampleRate, 4);
  putLittleEndian(at, kMusicSampleRate * 4, 4);
  putLittleEndian(at, 4, 2);
  putLittleEndian(at, 16, 2);
  putTag(at, "data");
  putLittleEndian(at, dataBytes, 4);
  return std::fwrite(header, 1, sizeof header, file) == sizeof header;
}

// Decodes the whole stream, writing only the frames between the two pads; false unless the stream
// holds exactly the padded length of `keptFrames` (decoding stops as soon as it holds more), or
// when the file cannot be written.
bool decodeInto(stb_vorbis* vorbis, std::FILE* file, int64_t keptFrames) {
  constexpr int kChunkFrames = 4096;
  std::vector<short> chunk(kChunkFrames * 2);
  std::vector<unsigned char> bytes(kChunkFrames * 4);
  int64_t frame = 0;  // of the padded stream
  const int64_t keptFrom = kMusicLoopPadFrames;
  const int64_t keptTo = keptFrom + keptFrames;
  const int64_t paddedFrames = keptTo + kMusicLoopPadFrames;
  int got;
  while ((got = stb_vorbis_get_samples_short_interleaved(vorbis, 2, chunk.data(),
                                                         kChunkFrames * 2)) > 0) {
    if (frame + got > paddedFrames) return false;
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
  return frame == paddedFrames;
}

}  // namespace

bool unpackLoopedOgg(const char* oggPath, const char* wavPath) {
  const std::vector<unsigned char> ogg = readAtMost(oggPath, kMusicMaxOggBytes);
  if (!isWholeOggStream(ogg) || !commentsFitTheirPacket(commentPacket(ogg))) return false;
  std::vector<char> working(kMusicDecoderBytes);
  const stb_vorbis_alloc alloc{working.data(), static_cast<int>(working.size())};
  int error = 0;
  stb_vorbis* vorbis =
      stb_vorbis_open_memory(ogg.data(), static_cast<int>(ogg.size()), &error, &alloc);
  if (vorbis == nullptr) return false;
  const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
  const int64_t keptFrames = declaredFrames(vorbis);
  // The length from the last page's position, which the build's comment must match: one that
  // declares no length, or a length out of range, matches none.
  const int64_t paddedFrames = stb_vorbis_stream_length_in_samples(vorbis);
  bool written = false;
  if (info.channels == 2 && info.sample_rate == kMusicSampleRate && keptFrames > 0 &&
      paddedFrames == keptFrames + 2 * kMusicLoopPadFrames) {
    const std::string partial = std::string(wavPath) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (file != nullptr) {
      written = writeHeader(file, keptFrames) && decodeInto(vorbis, file, keptFrames);
      written = std::fclose(file) == 0 && written;
      written = written && std::rename(partial.c_str(), wavPath) == 0;
      if (!written) std::remove(partial.c_str());
    }
  }
  stb_vorbis_close(vorbis);
  return written;
}
