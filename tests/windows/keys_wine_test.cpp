// The Windows key test under Wine: D, S, A and W, held as a player holds them, move the square
// their way. (How fast, and up to the edges, is the Linux suite's: under Wine on a software
// renderer the frames come too unevenly for that measure.)
#include <optional>

#include "game_in_x.h"

namespace {

struct KeyStep {
  char key;
  int dx;
  int dy;
};

}  // namespace

TEST_F(GameInX, DASAndWMoveTheSquareTheirWayThroughTheWindowsKeyTest) {
  ASSERT_TRUE(launch());
  ASSERT_TRUE(waitFor(showsGameOverText, 10.0));
  ASSERT_TRUE(startPlay()) << "a left click did not start a game";
  for (const KeyStep step :
       {KeyStep{'d', 1, 0}, KeyStep{'s', 0, 1}, KeyStep{'a', -1, 0}, KeyStep{'w', 0, -1}}) {
    SCOPED_TRACE(std::string("key ") + step.key);
    bool moved = false;
    // A block that ends the game meanwhile, or a long frame that carries the square out of sight
    // (Wine now and then holds a frame back for a large part of a second), costs one more try,
    // from a new game with the square in the middle.
    for (int attempt = 0; attempt < 3 && !moved; ++attempt) {
      auto before = waitFor([](const Picture& p) { return findPlayer(p).has_value(); }, 1.0);
      if (!before) {
        ASSERT_TRUE(launch());
        ASSERT_TRUE(waitFor(showsGameOverText, 10.0));
        ASSERT_TRUE(startPlay()) << "a left click did not start a game";
        before = waitFor([](const Picture& p) { return findPlayer(p).has_value(); }, 1.0);
        ASSERT_TRUE(before) << "no square to move in a new game";
      }
      const Point from = *findPlayer(*before);
      ASSERT_TRUE(pressKey(step.key));
      const auto after = waitFor(
          [&](const Picture& p) {
            const auto to = findPlayer(p);
            if (!to) return false;
            const int along = (to->x - from.x) * step.dx + (to->y - from.y) * step.dy;
            const int across = (to->x - from.x) * step.dy + (to->y - from.y) * step.dx;
            return along >= 10 && across == 0;
          },
          2.0);
      ASSERT_TRUE(releaseKey(step.key));
      if (after) {
        moved = true;
      } else {
        keep(std::string("not-moved-") + step.key, shot());
      }
    }
    EXPECT_TRUE(moved) << "the square did not move its way while the key was held";
  }
  closeAndExpectExit();
}
