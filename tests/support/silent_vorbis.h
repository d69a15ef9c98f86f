// Writes small Ogg Vorbis streams of silence field by field, for the tests of the web game's
// decoder: a whole, valid stream, or one with a chosen field or page changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a stream holds. Every audio packet decodes to 1,024 frames of silence (after the first,
// which only starts the overlap), whatever its size.
struct SilentVorbis {
  int64_t frames = 0;  // decoded frames in all, pads included
  uint8_t channels = 2;
  uint32_t sampleRate = 44100;
  std::vector<std::string> comments;
  // A codebook of this many entries added beside the one the stream uses: the decoder builds
  // its tables (four bytes and more an entry) even though no packet reads it. 0: none.
  uint32_t unusedCodebookEntries = 0;
  // The last comment's length as the comment header declares it, however few bytes follow; -1:
  // its real length.
  int64_t lastCommentLength = -1;
  // The vendor's length and the number of comments as the comment header declares them; -1: the
  // real ones.
  int64_t vendorLength = -1;
  int64_t commentCount = -1;
  int packetBytes = 1;  // bytes of each audio packet, zeros after its first three bits
};

// The stream's Ogg pages, in order, each complete with its checksum: the identification header,
// the comment and setup headers, then the audio, the last page flagged as the stream's end.
std::vector<std::vector<unsigned char>> silentVorbisPages(const SilentVorbis& stream);

// The pages one after another, as a file holds them.
std::vector<unsigned char> joinPages(const std::vector<std::vector<unsigned char>>& pages);
