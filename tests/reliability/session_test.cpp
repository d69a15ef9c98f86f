// A short session as a player has it, the one the sanitizer builds run the real game through:
// three games with keys and clicks, each played to game over, then the window closed.
#include <thread>

#include "reliability_fixture.h"

namespace {

void hold(std::chrono::milliseconds time) {
  std::this_thread::sleep_for(time);
}

}  // namespace

TEST_F(Reliability, ThreeGamesWithKeysAndClicksPlayedToGameOverThenClosed) {
  ASSERT_TRUE(launchGame());
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds))
      << "no game-over screen at start-up";
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("game " + std::to_string(round));
    const auto play = startPlay();
    ASSERT_TRUE(play) << "a left click did not start a game";
    keep("play-" + std::to_string(round), *play);
    // Steer a little, both axes and a diagonal, then under a falling block.
    const char* const moves[] = {"d", "w", "a", "s", "wd"};
    for (const char* keys : moves) {
      for (const char* key = keys; *key != '\0'; ++key) ASSERT_TRUE(pressKey(*key));
      hold(std::chrono::milliseconds(150));
      for (const char* key = keys; *key != '\0'; ++key) ASSERT_TRUE(releaseKey(*key));
    }
    ASSERT_TRUE(steerIntoABlock(kHitPatienceSeconds)) << "no block ended the game";
    // The text may come a frame after the last play frame.
    const auto over = waitFor(showsGameOverText, 5.0);
    ASSERT_TRUE(over) << "the game-over screen lacks its text";
    keep("game-over-" + std::to_string(round), *over);
  }
  closeAndExpectCleanExit();
  EXPECT_TRUE(gameErrorLines(game_).empty()) << readFile(game_.errPath);
}
