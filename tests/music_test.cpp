// The generated soundtrack: its format, length, level, loop seam, and that the mixer plays it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/wav_reader.h"

namespace {

const std::string kTrackPath = std::string(QUENLY2_BUILD_DIR) + "/quenly2.wav";

double toDbfs(double level) {
  return 20.0 * std::log10(level / 32768.0);
}

// The track beside the game, read once per test process.
const WavData& track() {
  static const WavData wav = readWav(kTrackPath);
  return wav;
}

int64_t trackFrames() {
  return static_cast<int64_t>(track().samples.size()) / 2;
}

TEST(Soundtrack, IsStereo16Bit44100HzPcmBetween20And40Seconds) {
  const WavData& wav = track();
  ASSERT_TRUE(wav.ok) << wav.problem;
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, 44100u);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.blockAlign, 4);
  EXPECT_EQ(wav.byteRate, 44100u * 4);
  const double seconds = static_cast<double>(trackFrames()) / 44100.0;
  EXPECT_GE(seconds, 20.0);
  EXPECT_LE(seconds, 40.0);
}

TEST(Soundtrack, LoadsInTheMixerAsAWavOfTheSameLength) {
  // No sound card is needed to load the track.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048), 0) << Mix_GetError();
  Mix_Music* music = Mix_LoadMUS(kTrackPath.c_str());
  ASSERT_NE(music, nullptr) << Mix_GetError();
  EXPECT_EQ(Mix_GetMusicType(music), MUS_WAV);
  EXPECT_NEAR(Mix_MusicDuration(music), static_cast<double>(trackFrames()) / 44100.0, 0.01);
  Mix_FreeMusic(music);
  Mix_CloseAudio();
  SDL_Quit();
}

TEST(Soundtrack, IsAudibleInEveryTwoSecondsAndNeverClips) {
  const std::vector<int16_t>& samples = track().samples;
  ASSERT_FALSE(samples.empty());
  const size_t window = 2 * 44100 * 2;
  for (size_t from = 0; from < samples.size(); from += window) {
    const size_t to = std::min(samples.size(), from + window);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / static_cast<double>(to - from));
    EXPECT_GT(toDbfs(rms), -30.0) << "the window from " << from / 2 / 44100.0 << " s is too quiet";
  }
  int peak = 0;
  for (int16_t sample : samples) {
    EXPECT_TRUE(sample > -32768 && sample < 32767) << "a sample at full scale";
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  // Normalised: loud enough to stand beside other games, yet with headroom.
  EXPECT_GT(toDbfs(peak), -3.0);
  EXPECT_LT(toDbfs(peak), -0.5);
}

TEST(Soundtrack, LastFrameFlowsIntoTheFirstLikeAnyOtherStep) {
  const std::vector<int16_t>& samples = track().samples;
  const int64_t frames = trackFrames();
  ASSERT_GT(frames, 1);
  for (int channel = 0; channel < 2; ++channel) {
    auto at = [&](int64_t frame) { return static_cast<int>(samples[frame * 2 + channel]); };
    std::vector<int> steps;
    for (int64_t i = 0; i + 1 < frames; ++i) steps.push_back(std::abs(at(i + 1) - at(i)));
    std::sort(steps.begin(), steps.end());
    const int ordinaryStep = steps[static_cast<size_t>(static_cast<double>(steps.size()) * 0.999)];
    EXPECT_LE(std::abs(at(0) - at(frames - 1)), ordinaryStep) << "channel " << channel;
  }
}

// A fresh, empty folder for one test's files, removed with everything in it at the end.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quenly2-music-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

TEST(SoundtrackGenerator, GivesTheSameBytesOnEveryRun) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  ProcessOptions options;
  options.timeout = std::chrono::seconds(40);
  std::vector<std::vector<unsigned char>> runs;
  for (const char* name : {"first.wav", "second.wav"}) {
    options.arguments = {(folder.path / name).string()};
    const ProcessResult result = runProcess(QUENLY2_MUSICGEN, options);
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    EXPECT_EQ(result.out, "");
    runs.push_back(readFileBytes((folder.path / name).string()));
  }
  ASSERT_FALSE(runs[0].empty());
  EXPECT_TRUE(runs[0] == runs[1]);
  EXPECT_TRUE(runs[0] == readFileBytes(kTrackPath)) << "the build's track differs from a new run";
}

TEST(SoundtrackGenerator, FailsWithAMessageWhenItCannotWrite) {
  TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string nowhere = (folder.path / "missing-folder" / "quenly2.wav").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "usage:"},
      {{"a.wav", "b.wav"}, 2, "usage:"},
      {{nowhere}, 1, "cannot write " + nowhere},
  };
  for (const Case& c : cases) {
    ProcessOptions options;
    options.arguments = c.arguments;
    options.workingDirectory = folder.path.string();
    options.timeout = std::chrono::seconds(40);
    const ProcessResult result = runProcess(QUENLY2_MUSICGEN, options);
    EXPECT_TRUE(result.exited) << c.message;
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  // Nothing is left behind, not even a partly written file.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

}  // namespace
