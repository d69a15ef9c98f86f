// Closing: a close request or SIGTERM, on the game-over screen or in play, ends the game with 0.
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

TEST_P(Closing, EndsTheGameWithStatusZeroAtOnce) {
  const CloseCase c = GetParam();
  ASSERT_TRUE(launch());
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds));
  if (c.duringPlay) {
    ASSERT_TRUE(checkInAGame("closing during play", 3, [&](const Picture&) {
      // Long enough for the spawner to be asleep between two blocks.
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (showsPlay(shot())) return InPlay::Done;
      std::cout << "a block ended the game before it could be closed\n";
      return InPlay::CutShort;
    }));
  }
  ASSERT_TRUE(refreshWindow());
  const double before = processorSeconds(game_);
  if (c.bySignal) {
    signalGame(game_, SIGTERM);
  } else {
    ASSERT_TRUE(requestClose(x_, window_));
  }
  ASSERT_NO_FATAL_FAILURE(
      expectEndAfterRequest(c.bySignal ? "SIGTERM" : "the window was closed", before));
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
