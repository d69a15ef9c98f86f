// The web game's compressed track, as the web game decodes it (src/platform/music_unpack.cpp):
// the same loop as the desktop's WAV, the same length, and a seam with no gap and no click.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/music_unpack.h"
#include "support/silent_vorbis.h"
#include "support/wav_reader.h"

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

namespace {

const std::string kTrackPath = std::string(QUENLY2_BUILD_DIR) + "/quenly2.wav";

// A fresh, empty folder for one test's files, removed with everything in it at the end.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quenly2-webtrack-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

// The desktop's WAV and the web track decoded as the web game decodes it, read once.
struct Tracks {
  WavData wav;
  WavData decoded;
  bool unpacked = false;
};

const Tracks& tracks() {
  static const Tracks both = [] {
    Tracks t;
    t.wav = readWav(kTrackPath);
    TempFolder folder;
    const std::string out = (folder.path / "quenly2.wav").string();
    t.unpacked = unpackLoopedOgg(QUENLY2_WEB_TRACK, out.c_str());
    t.decoded = readWav(out);
    return t;
  }();
  return both;
}

int64_t frames(const WavData& wav) {
  return static_cast<int64_t>(wav.samples.size()) / 2;
}

int sampleAt(const WavData& wav, int64_t frame, int channel) {
  return wav.samples[static_cast<size_t>(frame * 2 + channel)];
}

// Root-mean-square difference of the decoded track from the WAV over [from, to), looped.
double errorOver(int64_t from, int64_t to, int channel) {
  const Tracks& t = tracks();
  const int64_t n = frames(t.wav);
  double sum = 0;
  for (int64_t i = from; i < to; ++i) {
    const int64_t f = ((i % n) + n) % n;
    const double d = sampleAt(t.decoded, f, channel) - sampleAt(t.wav, f, channel);
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(WebTrack, DecodesToAStereo44100HzWavOfTheDesktopTracksLength) {
  const Tracks& t = tracks();
  ASSERT_TRUE(t.wav.ok) << t.wav.problem;
  ASSERT_TRUE(t.unpacked);
  ASSERT_TRUE(t.decoded.ok) << t.decoded.problem;
  EXPECT_EQ(t.decoded.format, 1);
  EXPECT_EQ(t.decoded.channels, 2);
  EXPECT_EQ(t.decoded.sampleRate, 44100u);
  EXPECT_EQ(t.decoded.bitsPerSample, 16);
  EXPECT_EQ(frames(t.decoded), frames(t.wav));
}

// Lined up frame for frame: the pads are cut at exactly the right place, and what is left sounds
// as the WAV does, give or take the encoder's loss. A decoded track shifted by even one frame
// matches the WAV worse than it does unshifted.
TEST(WebTrack, MatchesTheWavFrameForFrame) {
  const Tracks& t = tracks();
  ASSERT_TRUE(t.unpacked);
  ASSERT_EQ(frames(t.decoded), frames(t.wav));
  const int64_t n = frames(t.wav);
  for (int channel = 0; channel < 2; ++channel) {
    double signal = 0;
    for (int64_t i = 0; i < n; ++i) signal += std::pow(sampleAt(t.wav, i, channel), 2);
    signal = std::sqrt(signal / static_cast<double>(n));
    const double error = errorOver(0, n, channel);
    EXPECT_GT(20 * std::log10(signal / error), 12.0) << "channel " << channel;
    for (int shift : {-64, -8, -1, 1, 8, 64}) {
      double shifted = 0;
      for (int64_t i = 0; i < n; ++i) {
        const double d =
            sampleAt(t.decoded, i, channel) - sampleAt(t.wav, ((i + shift) % n + n) % n, channel);
        shifted += d * d;
      }
      EXPECT_GT(std::sqrt(shifted / static_cast<double>(n)), error)
          << "channel " << channel << ", shifted by " << shift;
    }
  }
}

// The high frequencies around `frame` (looped), as the root-mean-square second difference over 32
// frames: where a click or a gap would show.
double roughnessAt(const WavData& wav, int64_t frame, int channel) {
  const int64_t n = frames(wav);
  auto at = [&](int64_t i) {
    return static_cast<double>(sampleAt(wav, ((i % n) + n) % n, channel));
  };
  double sum = 0;
  for (int64_t i = frame - 16; i < frame + 16; ++i) {
    const double d = at(i + 1) - 2 * at(i) + at(i - 1);
    sum += d * d;
  }
  return std::sqrt(sum / 32);
}

// Where the loop meets itself, the decoded track is no rougher against the WAV than it is almost
// anywhere else (a click, or a few lost frames, makes it rougher than all but the odd drum hit),
// and the step from its last frame to its first is an ordinary one.
TEST(WebTrack, LoopsWithNoGapAndNoClick) {
  const Tracks& t = tracks();
  ASSERT_TRUE(t.unpacked);
  ASSERT_EQ(frames(t.decoded), frames(t.wav));
  const int64_t n = frames(t.wav);
  const WavData& d = t.decoded;
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE("channel " + std::to_string(channel));
    std::vector<double> ratios;
    for (int64_t frame = 1000; frame < n - 1000; frame += 997) {
      ratios.push_back(roughnessAt(d, frame, channel) / roughnessAt(t.wav, frame, channel));
    }
    std::sort(ratios.begin(), ratios.end());
    const double usual = ratios[ratios.size() * 99 / 100];
    EXPECT_LE(roughnessAt(d, 0, channel) / roughnessAt(t.wav, 0, channel), usual);

    std::vector<int> steps;
    for (int64_t i = 0; i + 1 < n; ++i) {
      steps.push_back(std::abs(sampleAt(d, i + 1, channel) - sampleAt(d, i, channel)));
    }
    std::sort(steps.begin(), steps.end());
    const int ordinaryStep = steps[static_cast<size_t>(static_cast<double>(steps.size()) * 0.999)];
    const int seam = sampleAt(d, 0, channel) - sampleAt(d, n - 1, channel);
    const int wavSeam = sampleAt(t.wav, 0, channel) - sampleAt(t.wav, n - 1, channel);
    EXPECT_LE(std::abs(seam), ordinaryStep);
    EXPECT_LE(std::abs(seam - wavSeam), ordinaryStep);
  }
}

// A track that cannot be had or decoded leaves no WAV at all, which the game takes as no track.
TEST(WebTrack, WritesNothingFromAFileThatIsNoTrack) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::filesystem::path out = folder.path / "quenly2.wav";
  std::vector<unsigned char> whole;
  {
    std::ifstream in(QUENLY2_WEB_TRACK, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(whole.size(), 8192u);
  std::vector<unsigned char> garbled(4096);
  unsigned value = 12345;
  for (unsigned char& byte : garbled) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(value >> 24);
  }
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    bool present;
  } cases[] = {
      {"missing", {}, false},
      {"empty", {}, true},
      {"garbled", garbled, true},
      {"its first page alone", std::vector<unsigned char>(whole.begin(), whole.begin() + 58), true},
      // A download cut short: the stream ends on an earlier page, which gives a shorter length.
      {"cut short by a quarter",
       std::vector<unsigned char>(whole.begin(), whole.end() - static_cast<long>(whole.size() / 4)),
       true},
      {"cut short by its last 100 bytes",
       std::vector<unsigned char>(whole.begin(), whole.end() - 100), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path in = folder.path / "quenly2.ogg";
    std::filesystem::remove(in);
    if (c.present) {
      std::ofstream(in, std::ios::binary)
          .write(reinterpret_cast<const char*>(c.bytes.data()),
                 static_cast<std::streamsize>(c.bytes.size()));
    }
    EXPECT_FALSE(unpackLoopedOgg(in.string().c_str(), out.string().c_str()));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out.string() + ".partial"));
  }
}

// The names of the files made in `folder` while `run` runs: the kernel queues each as it is made,
// so all are there to read once `run` has returned.
std::vector<std::string> filesMadeDuring(const std::filesystem::path& folder,
                                         const std::function<void()>& run) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
    ADD_FAILURE() << "cannot watch " << folder;
    if (watch >= 0) close(watch);
    run();
    return {};
  }
  run();
  std::vector<std::string> names;
  alignas(inotify_event) char events[8192];
  ssize_t got;
  while ((got = read(watch, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->len > 0) names.emplace_back(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  return names;
}

// The files of `folder` other than the compressed track: a refused track leaves none.
std::vector<std::string> leftOver(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename() != "quenly2.ogg") names.push_back(entry.path().filename());
  }
  return names;
}

void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A stream of silence as the build would encode a loop of `keptFrames`: stereo at the game's rate,
// padded at both ends, its length in the comment.
SilentVorbis builtLoop(int64_t keptFrames) {
  SilentVorbis stream;
  stream.frames = keptFrames + 2 * kMusicLoopPadFrames;
  stream.comments = {"ENCODER=quenly2 tests",
                     std::string(kMusicLengthTag) + "=" + std::to_string(keptFrames)};
  return stream;
}

constexpr int64_t kLoopFrames = 10000;  // not a whole number of packets: the last one is cut

// The small streams below are built as the game's track is, only silent and short: this one
// decodes, so each refusal after it comes from the one thing changed.
TEST(WebTrack, DecodesABuiltLoopToExactlyItsDeclaredLength) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::filesystem::path in = folder.path / "quenly2.ogg";
  const std::filesystem::path out = folder.path / "quenly2.wav";
  writeFile(in, joinPages(silentVorbisPages(builtLoop(kLoopFrames))));
  ASSERT_TRUE(unpackLoopedOgg(in.string().c_str(), out.string().c_str()));
  const WavData wav = readWav(out.string());
  ASSERT_TRUE(wav.ok) << wav.problem;
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, kMusicSampleRate);
  EXPECT_EQ(frames(wav), kLoopFrames);
  EXPECT_TRUE(
      std::all_of(wav.samples.begin(), wav.samples.end(), [](int16_t s) { return s == 0; }));
  EXPECT_EQ(leftOver(folder.path), std::vector<std::string>{"quenly2.wav"});
}

// Each a track the game must not play, refused before a byte is written: it leaves no WAV and no
// partial file, and the game plays in silence.
TEST(WebTrack, RefusesATrackOfAnyOtherLengthRateOrSize) {
  auto withComments = [](std::vector<std::string> comments) {
    SilentVorbis stream = builtLoop(kLoopFrames);
    stream.comments = std::move(comments);
    return joinPages(silentVorbisPages(stream));
  };
  const std::string tag = std::string(kMusicLengthTag) + "=";
  auto pagesOf = [](const SilentVorbis& stream) { return silentVorbisPages(stream); };
  SilentVorbis paged = builtLoop(kLoopFrames);
  paged.packetBytes = 4000;  // a page for every 15 packets
  const std::vector<std::vector<unsigned char>> whole = pagesOf(paged);
  ASSERT_GE(whole.size(), 4u);
  auto firstPages = [&](size_t count) {
    return joinPages(std::vector<std::vector<unsigned char>>(
        whole.begin(), whole.begin() + static_cast<long>(count)));
  };
  SilentVorbis longest = builtLoop(kMusicMaxFrames + 1);
  SilentVorbis mono = builtLoop(kLoopFrames);
  mono.channels = 1;
  SilentVorbis halfRate = builtLoop(kLoopFrames);
  halfRate.sampleRate = kMusicSampleRate / 2;
  SilentVorbis wrappingRate = builtLoop(kLoopFrames);
  wrappingRate.sampleRate = (1u << 30) + 1;  // four bytes a frame make it 4 in 32 bits
  SilentVorbis hugeCodebook = builtLoop(kLoopFrames);
  hugeCodebook.unusedCodebookEntries = (1u << 24) - 1;  // 218 MB of tables
  // After the length, so that the length is read whole: 60 MB asked for in a few hundred bytes.
  SilentVorbis hugeComment = builtLoop(kLoopFrames);
  hugeComment.comments.push_back("DESCRIPTION=");
  hugeComment.lastCommentLength = 60 << 20;
  // Lengths the decoder reads into a signed int: near 2^31 one passes its room check by wrapping
  // and the text is written about 2 GB away; 2^32 - 1 is -1, a write just before the text; a
  // count near 2^29 makes the list of comments 8 bytes long on a 64-bit machine, near 2^30 on the
  // web's 32 bits.
  const auto declaring = [](int64_t SilentVorbis::*field, int64_t value) {
    SilentVorbis stream = builtLoop(kLoopFrames);
    stream.*field = value;
    return stream;
  };
  const int64_t nearTwoTo31 = (int64_t{1} << 31) - 7;
  // One byte of the vendor's name changed, every field still in order: only the page's checksum
  // tells.
  std::vector<unsigned char> flipped = joinPages(pagesOf(builtLoop(kLoopFrames)));
  const std::string vendorName = "quenly2 tests";
  const auto vendorAt =
      std::search(flipped.begin(), flipped.end(), vendorName.begin(), vendorName.end());
  ASSERT_NE(vendorAt, flipped.end());
  vendorAt[3] ^= 0x20;
  // Valid and within a minute, but larger than any track the game has: big packets.
  SilentVorbis oversized = builtLoop(kMusicSampleRate * 30);
  oversized.packetBytes = 4000;
  std::vector<unsigned char> garbled(4096);
  unsigned value = 54321;
  for (unsigned char& byte : garbled) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(value >> 24);
  }
  std::vector<unsigned char> headersThenGarbage = firstPages(2);
  headersThenGarbage.insert(headersThenGarbage.end(), garbled.begin(), garbled.end());
  std::vector<unsigned char> lastPageCut = joinPages(whole);
  lastPageCut.resize(lastPageCut.size() - 5);

  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"cut short by its last page", firstPages(whole.size() - 1)},
      {"cut short inside its last page", lastPageCut},
      {"no length comment", withComments({"ENCODER=quenly2 tests"})},
      {"a length one frame longer", withComments({tag + std::to_string(kLoopFrames + 1)})},
      {"a length one frame shorter", withComments({tag + std::to_string(kLoopFrames - 1)})},
      {"a length 2^32 frames longer",
       withComments({tag + std::to_string((1ll << 32) + kLoopFrames)})},
      {"a length of twenty digits", withComments({tag + "18446744073709561616"})},
      {"a length that is no number", withComments({tag + "10000 frames"})},
      {"an empty length", withComments({tag})},
      {"two lengths", withComments({tag + std::to_string(kLoopFrames), tag + "20000"})},
      {"a declared and real length over a minute", joinPages(pagesOf(longest))},
      {"mono", joinPages(pagesOf(mono))},
      {"half the rate", joinPages(pagesOf(halfRate))},
      {"a rate that wraps in 32 bits", joinPages(pagesOf(wrappingRate))},
      {"a codebook of 16,777,215 entries", joinPages(pagesOf(hugeCodebook))},
      {"a comment of 60 MB declared", joinPages(pagesOf(hugeComment))},
      {"a comment of 2^31 - 7 bytes declared",
       joinPages(pagesOf(declaring(&SilentVorbis::lastCommentLength, nearTwoTo31)))},
      {"a vendor of 2^31 - 7 bytes declared",
       joinPages(pagesOf(declaring(&SilentVorbis::vendorLength, nearTwoTo31)))},
      {"a vendor of 2^32 - 1 bytes declared",
       joinPages(pagesOf(declaring(&SilentVorbis::vendorLength, (int64_t{1} << 32) - 1)))},
      {"2^29 + 1 comments declared",
       joinPages(pagesOf(declaring(&SilentVorbis::commentCount, (int64_t{1} << 29) + 1)))},
      {"2^30 + 1 comments declared",
       joinPages(pagesOf(declaring(&SilentVorbis::commentCount, (int64_t{1} << 30) + 1)))},
      {"one more comment declared than there are",
       joinPages(pagesOf(declaring(&SilentVorbis::commentCount, 3)))},
      {"a byte of a page changed under its checksum", flipped},
      {"larger than the largest track read", joinPages(pagesOf(oversized))},
      {"garbage", garbled},
      {"its headers, then garbage", headersThenGarbage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path in = folder.path / "quenly2.ogg";
    writeFile(in, c.bytes);
    const auto made = filesMadeDuring(folder.path, [&] {
      EXPECT_FALSE(
          unpackLoopedOgg(in.string().c_str(), (folder.path / "quenly2.wav").string().c_str()));
    });
    EXPECT_EQ(made, std::vector<std::string>{}) << "a refused track wrote a file";
    EXPECT_EQ(leftOver(folder.path), std::vector<std::string>{});
  }
}

// The frames the pages up to `page` hold, from its position.
int64_t positionOf(const std::vector<unsigned char>& page) {
  int64_t position = 0;
  for (int i = 7; i >= 0; --i) position = position << 8 | page[static_cast<size_t>(6 + i)];
  return position;
}

// A stream whose headers and last page are all in order but which loses a page of audio on the
// way: its decoding fails only once the WAV is being written, and the partial file goes too.
TEST(WebTrack, RemovesThePartialWavOfAStreamThatFailsMidAudio) {
  const struct {
    const char* name;
    int64_t keptFrames;
    int packetBytes;  // 4,000: 15 packets a page; 25,500: two
    bool lastButOne;  // the page left out: the last but one, or the middle one
  } cases[] = {
      {"a page of the loop missing", kMusicSampleRate * 2, 4000, false},
      // The loop is whole, only the end pad falls short.
      {"a page of the end pad missing", 11 * 1024, 25500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SilentVorbis stream = builtLoop(c.keptFrames);
    stream.packetBytes = c.packetBytes;
    std::vector<std::vector<unsigned char>> pages = silentVorbisPages(stream);
    ASSERT_GT(pages.size(), 8u);
    const size_t dropped = c.lastButOne ? pages.size() - 2 : pages.size() / 2;
    if (c.lastButOne) {
      ASSERT_GE(positionOf(pages[dropped - 1]), kMusicLoopPadFrames + c.keptFrames);
    }
    pages.erase(pages.begin() + static_cast<long>(dropped));
    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::filesystem::path in = folder.path / "quenly2.ogg";
    writeFile(in, joinPages(pages));
    EXPECT_FALSE(
        unpackLoopedOgg(in.string().c_str(), (folder.path / "quenly2.wav").string().c_str()));
    EXPECT_EQ(leftOver(folder.path), std::vector<std::string>{});
  }
}

// The game's track decodes within half the decoder's fixed working memory: room for another
// loop or another encoding before the game's track would be refused.
TEST(WebTrack, DecodesInHalfTheDecodersWorkingMemory) {
  const std::vector<unsigned char> ogg = readFileBytes(QUENLY2_WEB_TRACK);
  ASSERT_FALSE(ogg.empty());
  std::vector<char> working(kMusicDecoderBytes / 2);
  const stb_vorbis_alloc alloc{working.data(), static_cast<int>(working.size())};
  int error = 0;
  stb_vorbis* vorbis =
      stb_vorbis_open_memory(ogg.data(), static_cast<int>(ogg.size()), &error, &alloc);
  ASSERT_NE(vorbis, nullptr) << "stb_vorbis error " << error;
  std::vector<short> chunk(8192);
  int64_t decoded = 0;
  int got;
  while ((got = stb_vorbis_get_samples_short_interleaved(vorbis, 2, chunk.data(), 8192)) > 0) {
    decoded += got;
  }
  stb_vorbis_close(vorbis);
  EXPECT_EQ(decoded, frames(tracks().wav) + 2 * kMusicLoopPadFrames);
}

}  // namespace
