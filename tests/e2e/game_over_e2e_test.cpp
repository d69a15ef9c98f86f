// Game over: a block that falls on the square ends the game; the score stays; a click restarts in
// the middle.
#include <thread>

#include "game_in_x.h"

TEST_F(GameInX, ABlockEndsTheGameTheScoreStaysAndAClickStartsANewGameInTheMiddle) {
  ASSERT_TRUE(launch());
  const auto opening = waitFor(showsGameOverText, kStartPatienceSeconds);
  ASSERT_TRUE(opening) << "no game-over screen at start-up";
  keep("opening", *opening);

  const auto first = startPlay();
  ASSERT_TRUE(first) << "a left click did not start a game";
  const auto hit = steerIntoABlock(kHitPatienceSeconds);
  ASSERT_TRUE(hit) << "no block ended the game in " << kHitPatienceSeconds
                   << " s of steering the square under them";

  // The text may come a frame after the last play frame; then the screen stands still.
  const auto over = waitFor(showsGameOverText, 2.0);
  ASSERT_TRUE(over) << "the game-over screen lacks its text";
  keep("game-over", *over);
  expectGameOverScreen(*over);
  EXPECT_EQ(countDifferences(*opening, *over, kContinueBox), 0);
  EXPECT_EQ(countDifferences(*opening, *over, kScoreLabelBox), 0);
  EXPECT_GT(countDifferences(*opening, *over, kGameOverScoreBox), 300)
      << "the score still reads as at start-up, 0";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Picture later = shot();
  keep("game-over-later", later);
  EXPECT_EQ(countDifferences(*over, later, {0, 0, 600, 600}), 0) << "the game-over screen changed";
  saveForDocs("game-over.png", *over);

  ASSERT_TRUE(checkInAGame("the square of a new game", 3, [&](const Picture& again) {
    keep("new-game", again);
    EXPECT_EQ(findPlayer(again), (Point{300, 300})) << "the new game's square is not in the middle";
    return InPlay::Done;
  }));

  closeAndExpectExit();
}
