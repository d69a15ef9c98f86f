// Writes small Ogg Vorbis streams of silence field by field (see silent_vorbis.h).
#include "support/silent_vorbis.h"

#include <algorithm>

namespace {

// Vorbis packs its fields from the lowest bit of each byte up.
struct BitWriter {
  std::vector<unsigned char> bytes;
  int used = 8;                         // bits of the last byte taken
  void put(uint64_t value, int bits) {  // bits: at most 64
    for (int i = 0; i < bits; ++i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= static_cast<unsigned char>(1 << used);
      ++used;
    }
  }
  void putText(const std::string& text) {
    for (char c : text) put(static_cast<unsigned char>(c), 8);
  }
};

// The number of bits the format reads a count below `value` in.
int bitsFor(uint32_t value) {
  int bits = 0;
  while (value > 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

std::vector<unsigned char> identification(const SilentVorbis& stream) {
  BitWriter w;
  w.put(1, 8);
  w.putText("vorbis");
  w.put(0, 32);  // version
  w.put(stream.channels, 8);
  w.put(stream.sampleRate, 32);
  for (int i = 0; i < 3; ++i) w.put(0, 32);  // no bitrates
  w.put(11, 4);                              // both block sizes 2,048: every packet the same length
  w.put(11, 4);
  w.put(1, 8);  // framing
  return w.bytes;
}

std::vector<unsigned char> comment(const SilentVorbis& stream) {
  const std::string vendor = "quenly2 tests";
  BitWriter w;
  w.put(3, 8);
  w.putText("vorbis");
  w.put(stream.vendorLength >= 0 ? static_cast<uint64_t>(stream.vendorLength) : vendor.size(), 32);
  w.putText(vendor);
  w.put(stream.commentCount >= 0 ? static_cast<uint64_t>(stream.commentCount)
                                 : stream.comments.size(),
        32);
  for (size_t i = 0; i < stream.comments.size(); ++i) {
    const std::string& c = stream.comments[i];
    const bool last = i + 1 == stream.comments.size();
    w.put(last && stream.lastCommentLength >= 0 ? static_cast<uint64_t>(stream.lastCommentLength)
                                                : c.size(),
          32);
    w.putText(c);
  }
  w.put(1, 8);  // framing
  return w.bytes;
}

void putCodebookStart(BitWriter& w, uint32_t entries) {
  w.put(0x564342, 24);
  w.put(1, 16);  // dimensions
  w.put(entries, 24);
}

// One floor (type 1, no partitions), one residue, one mapping and one mode of short blocks: an
// audio packet whose floors are all unused is silence, and needs no codebook to read.
std::vector<unsigned char> setup(const SilentVorbis& stream) {
  BitWriter w;
  w.put(5, 8);
  w.putText("vorbis");
  w.put(stream.unusedCodebookEntries > 0 ? 1 : 0, 8);  // codebooks, less one
  putCodebookStart(w, 2);  // the residue's classbook: two entries of one bit
  w.put(0, 1);             // not ordered
  w.put(0, 1);             // not sparse
  w.put(0, 5);
  w.put(0, 5);
  w.put(0, 4);  // no lookup
  if (stream.unusedCodebookEntries > 0) {
    // Ordered: every entry the same length, given in one run of a few bits.
    const uint32_t entries = stream.unusedCodebookEntries;
    putCodebookStart(w, entries);
    w.put(1, 1);
    w.put(static_cast<uint64_t>(std::max(bitsFor(entries - 1), 1) - 1), 5);
    w.put(entries, bitsFor(entries));
    w.put(0, 4);
  }
  w.put(0, 6);  // time domain transforms, less one
  w.put(0, 16);
  w.put(0, 6);   // floors, less one
  w.put(1, 16);  // type 1
  w.put(0, 5);   // partitions
  w.put(0, 2);   // multiplier, less one
  w.put(8, 4);   // range bits
  w.put(0, 6);   // residues, less one
  w.put(0, 16);  // type 0
  w.put(0, 24);  // begin
  w.put(0, 24);  // end
  w.put(0, 24);  // partition size, less one
  w.put(0, 6);   // classifications, less one
  w.put(0, 8);   // classbook
  w.put(0, 3);   // cascade
  w.put(0, 1);
  w.put(0, 6);   // mappings, less one
  w.put(0, 16);  // type 0
  w.put(0, 1);   // one submap
  w.put(0, 1);   // no coupling
  w.put(0, 2);
  w.put(0, 8);  // the submap's time, floor and residue
  w.put(0, 8);
  w.put(0, 8);
  w.put(0, 6);   // modes, less one
  w.put(0, 1);   // short blocks
  w.put(0, 16);  // window
  w.put(0, 16);  // transform
  w.put(0, 8);   // mapping
  w.put(1, 1);   // framing
  return w.bytes;
}

uint32_t oggChecksum(const std::vector<unsigned char>& page) {
  uint32_t crc = 0;
  for (unsigned char byte : page) {
    crc ^= static_cast<uint32_t>(byte) << 24;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

std::vector<unsigned char> page(const std::vector<std::vector<unsigned char>>& packets, int flags,
                                uint64_t granule, uint32_t sequence) {
  std::vector<unsigned char> lacing;
  std::vector<unsigned char> body;
  for (const auto& packet : packets) {
    size_t left = packet.size();
    do {
      const size_t segment = std::min<size_t>(left, 255);
      lacing.push_back(static_cast<unsigned char>(segment));
      left -= segment;
      if (segment < 255) break;
    } while (true);
    body.insert(body.end(), packet.begin(), packet.end());
  }
  std::vector<unsigned char> out = {'O', 'g', 'g', 'S', 0, static_cast<unsigned char>(flags)};
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<unsigned char>(granule >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(0x5eed >> (8 * i)));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(sequence >> (8 * i)));
  out.insert(out.end(), 4, 0);
  out.push_back(static_cast<unsigned char>(lacing.size()));
  out.insert(out.end(), lacing.begin(), lacing.end());
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t crc = oggChecksum(out);
  for (int i = 0; i < 4; ++i) out[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
  return out;
}

}  // namespace

std::vector<std::vector<unsigned char>> silentVorbisPages(const SilentVorbis& stream) {
  std::vector<std::vector<unsigned char>> pages;
  uint32_t sequence = 0;
  pages.push_back(page({identification(stream)}, 0x02, 0, sequence++));
  pages.push_back(page({comment(stream), setup(stream)}, 0, 0, sequence++));
  // The first packet yields nothing, each one after it 1,024 frames; the last page's position
  // cuts its last packet to the stream's length.
  const int64_t packets = 1 + (stream.frames + 1023) / 1024;
  const size_t segmentsEach = static_cast<size_t>(stream.packetBytes) / 255 + 1;
  const std::vector<unsigned char> packet(static_cast<size_t>(stream.packetBytes), 0);
  std::vector<std::vector<unsigned char>> onPage;
  for (int64_t done = 1; done <= packets; ++done) {
    onPage.push_back(packet);
    const bool last = done == packets;
    if (last || (onPage.size() + 1) * segmentsEach > 255) {
      const int64_t position = last ? stream.frames : (done - 1) * 1024;
      pages.push_back(page(onPage, last ? 0x04 : 0, static_cast<uint64_t>(position), sequence++));
      onPage.clear();
    }
  }
  return pages;
}

std::vector<unsigned char> joinPages(const std::vector<std::vector<unsigned char>>& pages) {
  std::vector<unsigned char> bytes;
  for (const auto& p : pages) bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}
