// Sound: silence on the game-over screen, the music from its start during play.
#include <algorithm>
#include <cmath>
#include <iostream>

#include "game_in_x.h"

namespace {

// How long the sound file may take to grow by what a check reads, a second or so of sound: SDL's
// disk driver writes at the pace of real time, or slower when a busy machine keeps it waiting.
constexpr double kSoundPatience = 20.0;

bool allSilent(const std::vector<int16_t>& samples) {
  return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

double rms(const std::vector<int16_t>& samples, size_t from) {
  double sum = 0.0;
  for (size_t i = from; i < samples.size(); ++i)
    sum += static_cast<double>(samples[i]) * samples[i];
  return samples.size() > from ? std::sqrt(sum / static_cast<double>(samples.size() - from)) : 0.0;
}

}  // namespace

TEST_F(GameInX, MusicPlaysFromTheStartOfTheTrackDuringPlayAndIsSilentOtherwise) {
  ASSERT_TRUE(launch());
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds));

  const auto opening =
      readAudio(game_, audioBytes(game_), kAudioBytesPerSecond * 3 / 10, kSoundPatience);
  ASSERT_FALSE(opening.empty()) << "the sound file does not grow";
  EXPECT_TRUE(allSilent(opening)) << "sound before the first click";

  // From before the click (which may take a second try) to a second after play showed.
  const int64_t clickByte = audioBytes(game_);
  ASSERT_TRUE(startPlay());
  const int64_t playByte = audioBytes(game_);
  const auto play =
      readAudio(game_, clickByte, playByte - clickByte + kAudioBytesPerSecond, kSoundPatience);
  ASSERT_FALSE(play.empty()) << "the sound file stopped growing";
  const auto firstSound =
      std::find_if(play.begin(), play.end(), [](int16_t s) { return s != 0; }) - play.begin();
  ASSERT_LT(firstSound * 2, playByte - clickByte + kAudioBytesPerSecond / 4)
      << "no music within a quarter of a second of the start of play";
  EXPECT_GT(rms(play, static_cast<size_t>(firstSound)), 300.0) << "the music is (nearly) silent";

  // When the track is in the output's own format, the mixer passes it on unchanged: the sound
  // after the click is the track from its beginning.
  const auto track = readWavSamples(game_.folder + "/quenly2.wav");
  if (!track.empty()) {
    const auto trackStart =
        std::find_if(track.begin(), track.end(), [](int16_t s) { return s != 0; }) - track.begin();
    const size_t compared =
        std::min({play.size() - static_cast<size_t>(firstSound),
                  track.size() - static_cast<size_t>(trackStart), static_cast<size_t>(44100)});
    EXPECT_TRUE(std::equal(play.begin() + firstSound, play.begin() + firstSound + compared,
                           track.begin() + trackStart))
        << "the sound after the click is not the start of quenly2.wav";
    std::cout << "the first " << compared << " samples of the music equal the track's\n";
  }

  ASSERT_TRUE(steerIntoABlock(kHitPatienceSeconds)) << "no block ended the game";
  // What was mixed before the pause may still be on its way to the file: skip two buffers.
  const auto after =
      readAudio(game_, audioBytes(game_) + 2 * 8192, kAudioBytesPerSecond * 3 / 10, kSoundPatience);
  ASSERT_FALSE(after.empty()) << "the sound file stopped growing";
  EXPECT_TRUE(allSilent(after)) << "sound on the game-over screen";

  closeAndExpectExit();
}
