// Closing: a close request or SIGTERM, on the game-over screen or in play, ends with 0 in 1 s.
#include <signal.h>

#include <iostream>
#include <thread>

#include "game_in_x.h"

namespace {

struct CloseCase {
  const char* name;
  bool duringPlay;
  bool bySignal;  // SIGTERM rather than the window manager's close request
};

class Closing : public GameInX, public ::testing::WithParamInterface<CloseCase> {};

}  // namespace

TEST_P(Closing, EndsTheGameWithStatusZeroWithinASecond) {
  const CloseCase c = GetParam();
  ASSERT_TRUE(launch());
  ASSERT_TRUE(waitFor(showsGameOverText, 5.0));
  if (c.duringPlay) {
    ASSERT_TRUE(startPlay());
    // Long enough for the spawner to be asleep between two blocks.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(showsPlay(shot())) << "the game ended before it could be closed";
  }
  const double sent = nowSeconds();
  if (c.bySignal) {
    signalGame(game_, SIGTERM);
  } else {
    ASSERT_TRUE(refreshWindow() && requestClose(x_, window_));
  }
  ASSERT_TRUE(waitForEnd(game_, 5.0)) << "still running 5 s later";
  std::cout << "the game ended " << game_.endSeconds - sent << " s later\n";
  EXPECT_LT(game_.endSeconds - sent, 1.0) << "took " << game_.endSeconds - sent << " s to end";
  expectExit(0);
  EXPECT_TRUE(gameErrorLines(game_).empty()) << readFile(game_.errPath);
}

INSTANTIATE_TEST_SUITE_P(Ways, Closing,
                         ::testing::Values(CloseCase{"CloseOnGameOverScreen", false, false},
                                           CloseCase{"CloseDuringPlay", true, false},
                                           CloseCase{"SigtermOnGameOverScreen", false, true},
                                           CloseCase{"SigtermDuringPlay", true, true}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                           return std::string(info.param.name);
                         });
