// The music through the game's own start and end of a game, as recorded by SDL's disk audio driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "play/game_cycle.h"
#include "shell/game_state.h"
#include "support/wav_reader.h"

namespace {

constexpr int64_t kRate = 44100;

int64_t framesIn(double seconds) {
  return static_cast<int64_t>(seconds * kRate);
}

// The sound card is replaced by a file that SDL's disk driver fills at the pace of real time,
// so the test hears exactly the samples a player would, in the order they would.
class RecordedAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quenly2-audio-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (folder_ / "speaker.raw").c_str(), 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048), 0) << Mix_GetError();
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    ASSERT_EQ(rate, 44100);
    ASSERT_EQ(format, AUDIO_S16LSB);
    ASSERT_EQ(channels, 2);
    // The game loads its track by this name, from the build folder it runs in.
    game.music = Mix_LoadMUS("quenly2.wav");
    ASSERT_NE(game.music, nullptr) << Mix_GetError();
    track_ = readWav("quenly2.wav");
    ASSERT_TRUE(track_.ok) << track_.problem;
  }

  void TearDown() override {
    Mix_FreeMusic(game.music);
    game.music = nullptr;
    Mix_CloseAudio();
    SDL_Quit();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  int64_t framesWritten() const {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(folder_ / "speaker.raw", error);
    return error ? 0 : static_cast<int64_t>(bytes / 4);
  }

  // Lets real time pass until the driver has written `frames` frames in all. The deadline is
  // generous, for a busy machine; the test fails if even that passes.
  void waitUntilWritten(int64_t frames) {
    const Uint64 deadline = SDL_GetTicks64() + 30000;
    while (framesWritten() < frames && SDL_GetTicks64() < deadline) SDL_Delay(20);
    ASSERT_GE(framesWritten(), frames) << "the audio driver stopped writing";
  }

  std::vector<int16_t> recording() const {
    std::vector<unsigned char> bytes = readFileBytes((folder_ / "speaker.raw").string());
    std::vector<int16_t> samples(bytes.size() / 4 * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
  }

  static bool silent(const std::vector<int16_t>& samples, int64_t fromFrame, int64_t toFrame) {
    return std::all_of(samples.begin() + fromFrame * 2, samples.begin() + toFrame * 2,
                       [](int16_t s) { return s == 0; });
  }

  static double rmsDbfs(const std::vector<int16_t>& samples, int64_t fromFrame, int64_t toFrame) {
    double sum = 0.0;
    for (int64_t i = fromFrame * 2; i < toFrame * 2; ++i)
      sum += static_cast<double>(samples[i]) * samples[i];
    return 20.0 *
           std::log10(std::sqrt(sum / static_cast<double>(2 * (toFrame - fromFrame))) / 32768.0);
  }

  // Checks that, from frame `from` of the recording on, silence is followed within a quarter of
  // a second by the first second of the track, sample for sample: the track from its start.
  void expectTrackStartsAt(const std::vector<int16_t>& heard, int64_t from) {
    const std::vector<int16_t>& opening = track_.samples;
    int64_t first = 0;
    while (opening[first * 2] == 0 && opening[first * 2 + 1] == 0) ++first;
    int64_t start = from;
    const int64_t heardFrames = static_cast<int64_t>(heard.size()) / 2;
    while (start < heardFrames && heard[start * 2] == 0 && heard[start * 2 + 1] == 0) ++start;
    ASSERT_LE(start - from, framesIn(0.25)) << "the music did not start at once";
    const int64_t length = framesIn(1.0);
    ASSERT_GE(heardFrames, start + length);
    int64_t mismatches = 0;
    for (int64_t i = 0; i < length * 2; ++i) {
      if (std::abs(heard[start * 2 + i] - opening[first * 2 + i]) > 1) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0) << "what plays is not the track's opening second";
  }

  std::filesystem::path folder_;
  WavData track_;
};

TEST_F(RecordedAudio, SilentBeforeTheFirstGameWhichPlaysTheTrackFromItsStart) {
  waitUntilWritten(framesIn(0.5));
  const int64_t startedAt = framesWritten();
  EXPECT_TRUE(silent(recording(), 0, startedAt));
  EXPECT_EQ(Mix_PlayingMusic(), 0);

  startGame();
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_PausedMusic(), 0);
  waitUntilWritten(startedAt + framesIn(2.0));
  const std::vector<int16_t> heard = recording();
  expectTrackStartsAt(heard, startedAt);
  EXPECT_GT(rmsDbfs(heard, startedAt + framesIn(0.25), startedAt + framesIn(2.0)), -30.0);
}

TEST_F(RecordedAudio, EndingAGamePausesTheMusicAndTheNextGameRestartsItFromTheTop) {
  waitUntilWritten(framesIn(0.3));
  const int64_t startedAt = framesWritten();
  startGame();
  // Long enough that a resumed track would be well past its opening.
  waitUntilWritten(startedAt + framesIn(3.0));
  const int64_t endedAt = framesWritten();
  EXPECT_GT(rmsDbfs(recording(), startedAt + framesIn(0.5), endedAt), -30.0);

  endGame();
  EXPECT_EQ(Mix_PausedMusic(), 1);
  waitUntilWritten(endedAt + framesIn(1.5));
  const int64_t restartedAt = framesWritten();
  // Allow the few buffers already mixed when the game ended to drain.
  EXPECT_TRUE(silent(recording(), endedAt + framesIn(0.25), restartedAt))
      << "the music went on after the game ended";

  startGame();
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_PausedMusic(), 0);
  waitUntilWritten(restartedAt + framesIn(1.5));
  expectTrackStartsAt(recording(), restartedAt);
}

}  // namespace
