// The frame loop: which kind of frame runs, the quit event, and the start of a game by the mouse.
#include <gtest/gtest.h>

#include "play/game_cycle.h"
#include "play/player.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "support/fake_input.h"
#include "support/headless.h"

namespace {

// Drives runFrame and runFrameLoop on a headless screen and reads the outcome from the shared
// `game`. The mouse button is faked through holdLeftButton, while other events go through SDL's
// real queue. A play frame adds one to the score and a game-over frame does not, so the tests use
// the score to tell which kind of frame ran and how often.
class FrameLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    openHeadlessScreen();
    game.player.update = updatePlayer;
  }
  void TearDown() override { closeHeadlessScreen(); }

  static void pushEvent(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    // SDL returns 1 for a queued event, 0 for a filtered one and a negative number on failure, so
    // only 1 will do.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
};

TEST_F(FrameLoop, FirstFrameIsAGameOverFrameAndNothingPlays) {
  runFrame();
  EXPECT_TRUE(game.gameOver);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.rampTimer, 0.0f);
}

TEST_F(FrameLoop, FrameSecondsComeFromTheCounterEveryFrame) {
  const uint64_t loadCounter = game.nowCounter;
  runFrame();
  // Each frame takes the previous frame's read as its start, so no time is lost between frames.
  EXPECT_EQ(game.prevCounter, loadCounter);
  EXPECT_GT(game.nowCounter, loadCounter);
  EXPECT_GT(game.frameSeconds, 0.0);
  const uint64_t previous = game.nowCounter;
  runFrame();
  EXPECT_EQ(game.prevCounter, previous);
}

TEST_F(FrameLoop, LeftButtonStartsAGameFromTheNextFrameOn) {
  holdLeftButton(true);
  // A leftover score shows that the start resets it: 55 has to become 0, not 56.
  game.score = 55;
  runFrame();  // a game-over frame that starts the game
  EXPECT_FALSE(game.gameOver);
  EXPECT_EQ(game.score, 0);
  holdLeftButton(false);
  runFrame();  // the first play frame
  EXPECT_EQ(game.score, 1);
  runFrame();
  EXPECT_EQ(game.score, 2);
}

TEST_F(FrameLoop, LeftButtonDuringPlayChangesNothing) {
  startGame();
  holdLeftButton(true);
  runFrame();
  runFrame();
  EXPECT_FALSE(game.gameOver);
  EXPECT_EQ(game.score, 2);
}

TEST_F(FrameLoop, ButtonHeldWhenTheGameEndsGivesExactlyOneGameOverFrame) {
  startGame();
  runFrame();
  // The button is already down when the game ends, so the very next frame finds it held and starts
  // a new game.
  holdLeftButton(true);
  endGame();
  const int32_t lastScore = game.score;
  runFrame();  // the one game-over frame, which starts the next game
  EXPECT_FALSE(game.gameOver);
  EXPECT_EQ(game.score, 0);
  runFrame();
  EXPECT_EQ(game.score, 1) << "the frame after the game-over frame is a play frame (last game scored "
                           << lastScore << ")";
}

TEST_F(FrameLoop, SeveralQuitEventsActAsOneAndTheFrameStillRunsInFull) {
  startGame();
  pushEvent(SDL_QUIT);
  // Events between and after the quits show that the drain does not stop at the first quit it
  // meets.
  pushEvent(SDL_KEYDOWN);
  pushEvent(SDL_QUIT);
  pushEvent(SDL_MOUSEMOTION);
  pushEvent(SDL_QUIT);
  game.frameSeconds = 0.0;
  runFrame();
  EXPECT_TRUE(game.quitRequested);
  EXPECT_EQ(game.score, 1) << "the play frame ran after the quit";
  SDL_Event left;
  EXPECT_EQ(SDL_PollEvent(&left), 0) << "the drain went on to the end of the queue";
}

TEST_F(FrameLoop, LoopEndsAfterTheFrameInWhichQuitArrived) {
  startGame();
  pushEvent(SDL_QUIT);
  // Returns only because the quit was seen; the score of 1 shows that the frame was still played
  // and that no second one followed.
  runFrameLoop();
  EXPECT_EQ(game.score, 1);
}

TEST_F(FrameLoop, OtherEventsNeverEndTheLoop) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP, SDL_MOUSEBUTTONDOWN, SDL_WINDOWEVENT, SDL_USEREVENT}) {
    pushEvent(type);
  }
  runFrame();
  EXPECT_FALSE(game.quitRequested);
}

}  // namespace
