// Start-up: one centred 600 × 600 window titled "Quenly 2" showing the game-over screen.
#include <thread>

#include "game_in_x.h"

TEST_F(GameInX, StartsWithOneCentredWindowOnTheGameOverScreen) {
  ASSERT_TRUE(launch());
  EXPECT_EQ(windowsTitled(x_, "Quenly 2").size(), 1u);
  WindowPlace place;
  ASSERT_TRUE(windowPlace(x_, window_, place));
  EXPECT_EQ(place.width, 600);
  EXPECT_EQ(place.height, 600);
  EXPECT_EQ(place.x, (1024 - 600) / 2) << "not centred on the 1024 × 768 screen";
  EXPECT_EQ(place.y, (768 - 600) / 2) << "not centred on the 1024 × 768 screen";

  const auto screen = waitFor(showsGameOverText, kStartPatienceSeconds);
  ASSERT_TRUE(screen) << "the three lines of the game-over screen never showed";
  keep("game-over", *screen);
  expectGameOverScreen(*screen);

  // Nothing moves and nothing is spawned while the game-over screen waits for a click.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Picture later = shot();
  ASSERT_GT(later.width, 0);
  keep("game-over-later", later);
  EXPECT_EQ(countDifferences(*screen, later, {0, 0, 600, 600}), 0);

  closeAndExpectExit();
  EXPECT_TRUE(gameErrorLines(game_).empty()) << readFile(game_.errPath);
}
