// The Windows key test under Wine: D, S, A and W, held as a player holds them, move the square
// their way. (How fast, and up to the edges, is the Linux suite's: under Wine on a software
// renderer the frames come too unevenly for that measure.)
#include <iostream>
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
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds));
  for (const KeyStep step :
       {KeyStep{'d', 1, 0}, KeyStep{'s', 0, 1}, KeyStep{'a', -1, 0}, KeyStep{'w', 0, -1}}) {
    SCOPED_TRACE(std::string("key ") + step.key);
    // A block that ends the game meanwhile, or a long frame that carries the square out of sight
    // (Wine now and then holds a frame back for a large part of a second), cuts a try short; the
    // next one is made in a new game, with the square in the middle.
    checkInAGame(std::string("moving the square with ") + step.key, 3, [&](const Picture& play) {
      const auto from = findPlayer(play);
      if (!from) {
        std::cout << "the square is out of sight\n";
        return InPlay::CutShort;
      }
      if (!pressKey(step.key)) {
        ADD_FAILURE() << "cannot press " << step.key;
        return InPlay::Done;
      }
      const auto after = waitFor(
          [&](const Picture& p) {
            const auto to = findPlayer(p);
            if (!to) return false;
            const int along = (to->x - from->x) * step.dx + (to->y - from->y) * step.dy;
            const int across = (to->x - from->x) * step.dy + (to->y - from->y) * step.dx;
            return along >= 10 && across == 0;
          },
          2.0);
      if (!releaseKey(step.key)) ADD_FAILURE() << "cannot release " << step.key;
      if (after) return InPlay::Done;
      keep(std::string("not-moved-") + step.key, shot());
      std::cout << "the square did not move its way with " << step.key << " within 2 s\n";
      return InPlay::CutShort;
    });
  }
  closeAndExpectExit();
}
