// The web game's compressed track, as the web game decodes it (src/platform/music_unpack.cpp):
// the same loop as the desktop's WAV, the same length, and a seam with no gap and no click.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/music_unpack.h"
#include "support/wav_reader.h"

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

}  // namespace
