// Game over: a block soon hits the idle player; the score stays; a click restarts in the middle.
#include <thread>

#include "game_in_x.h"

TEST_F(GameInX, ABlockEndsTheGameTheScoreStaysAndAClickStartsANewGameInTheMiddle) {
  ASSERT_TRUE(launch());
  const auto opening = waitFor(showsGameOverText, 5.0);
  ASSERT_TRUE(opening) << "no game-over screen at start-up";
  keep("opening", *opening);

  const auto first = startPlay();
  ASSERT_TRUE(first) << "a left click did not start a game";
  const auto hit = waitFor(showsGameOver, 20.0);
  ASSERT_TRUE(hit) << "the player, left alone in the middle, was not hit within 20 s";
  // Some ten blocks a second come down, each in the player's column with a chance of one in nine.
  EXPECT_LT(hit->seconds - first->seconds, 10.0) << "the player was hit only after a long while";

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

  const auto again = startPlay();
  ASSERT_TRUE(again) << "a left click on the game-over screen did not start a new game";
  keep("new-game", *again);
  const auto player = findPlayer(*again);
  ASSERT_TRUE(player) << "no blue square in the new game";
  EXPECT_EQ(player->x, 300);
  EXPECT_EQ(player->y, 300);

  closeAndExpectExit();
}
