// Starting and ending games, and the difficulty that rises every two seconds of play.
#include <gtest/gtest.h>

#include <vector>

#include "play/blocks.h"
#include "play/game_cycle.h"
#include "play/spawner.h"
#include "shell/game_state.h"

namespace {

// Follows the shared `game` through advanceDifficulty, endGame and startGame. The tests set
// game.frameSeconds as the input; advanceDifficulty adds it to rampTimer and, at two seconds,
// raises the fall speed by 20, shortens the spawn interval by 1 down to 80, and zeroes the timer.
// endGame restores speed and interval but keeps score and timer, while startGame clears only the
// score. What is left over therefore passes from one game to the next, and the order of the calls
// matters.
TEST(GameState, StartsOnTheGameOverScreenWithNothingInPlay) {
  EXPECT_TRUE(game.gameOver);
  EXPECT_FALSE(game.quitRequested);
  EXPECT_TRUE(game.blocks.empty());
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.spawnIntervalMs, 100);
  EXPECT_EQ(game.fallSpeed, 200);
  EXPECT_EQ(game.rampTimer, 0.0f);
  EXPECT_EQ(game.player.x, 300.0f);
  EXPECT_EQ(game.player.y, 300.0f);
  EXPECT_EQ(game.player.w, 20);
  EXPECT_EQ(game.player.h, 20);
  // The counter is read before any frame runs, which gives the first frame a start to measure
  // from.
  EXPECT_NE(game.nowCounter, 0u);
}

// Runs `frames` difficulty updates of `seconds` each and records the steps taken.
struct Ramp {
  int steps = 0;
  void run(int frames, double seconds) {
    for (int i = 0; i < frames; ++i) {
      const int32_t before = game.fallSpeed;
      game.frameSeconds = seconds;
      advanceDifficulty();
      // Steps are counted by the fall speed because the spawn interval stops changing at 80.
      if (game.fallSpeed != before) ++steps;
    }
  }
};

TEST(Difficulty, HalfSecondFramesStepEveryFourthFrame) {
  for (int frame = 1; frame <= 12; ++frame) {
    game.frameSeconds = 0.5;
    advanceDifficulty();
    // Whole-number division: frame 7 gives one step, so 220 and 99, and frame 8 gives two, so 240
    // and 98.
    const int stepsSoFar = frame / 4;
    EXPECT_EQ(game.fallSpeed, 200 + 20 * stepsSoFar) << "after frame " << frame;
    EXPECT_EQ(game.spawnIntervalMs, 100 - stepsSoFar) << "after frame " << frame;
  }
  // Halves are exact in binary, so twelve frames make three steps with nothing left over.
  EXPECT_EQ(game.rampTimer, 0.0f);
}

TEST(Difficulty, OneLongFrameMakesExactlyOneStepAndDropsTheExcess) {
  // Carrying the excess over would leave 1.9 in the timer after 3.9 seconds, and stepping once per
  // two seconds would make fifty steps of 100.
  for (double seconds : {2.0, 3.9, 100.0}) {
    game.fallSpeed = 200;
    game.spawnIntervalMs = 100;
    game.rampTimer = 0.0f;
    game.frameSeconds = seconds;
    advanceDifficulty();
    EXPECT_EQ(game.fallSpeed, 220) << seconds;
    EXPECT_EQ(game.spawnIntervalMs, 99) << seconds;
    EXPECT_EQ(game.rampTimer, 0.0f) << seconds;
  }
}

TEST(Difficulty, JustUnderTwoSecondsMakesNoStep) {
  Ramp ramp;
  ramp.run(1, 1.999);
  EXPECT_EQ(ramp.steps, 0);
  EXPECT_FLOAT_EQ(game.rampTimer, 1.999f);
}

TEST(Difficulty, SpawnIntervalStopsAtEightyWhileFallSpeedKeepsGrowing) {
  // One above the floor, so the first call reaches 80 and the second has to stay there.
  game.spawnIntervalMs = 81;
  game.fallSpeed = 580;
  game.frameSeconds = 2.0;
  advanceDifficulty();
  EXPECT_EQ(game.spawnIntervalMs, 80);
  EXPECT_EQ(game.fallSpeed, 600);
  // frameSeconds is still 2.0, so this call is another full step.
  advanceDifficulty();
  EXPECT_EQ(game.spawnIntervalMs, 80);
  EXPECT_EQ(game.fallSpeed, 620);
}

TEST(Difficulty, TwentyStepsReachTheFloorAtSixHundred) {
  Ramp ramp;
  // Twenty steps take the interval from 100 to 80 and the speed to 600; the five more take only
  // the speed on, to 700.
  ramp.run(25, 2.0);
  EXPECT_EQ(ramp.steps, 25);
  EXPECT_EQ(game.spawnIntervalMs, 80);
  EXPECT_EQ(game.fallSpeed, 200 + 20 * 25);
}

TEST(Difficulty, FallSpeedWrapsInsteadOfOverflowing) {
  game.fallSpeed = 2147483640;
  game.frameSeconds = 2.0;
  advanceDifficulty();
  // The sum is made in unsigned arithmetic, where 2147483660 is in range, and becomes -2147483636
  // as a signed value. Signed addition would be undefined here.
  EXPECT_EQ(game.fallSpeed, static_cast<int32_t>(2147483640u + 20u));
}

TEST(GameCycle, EndGameResetsWhatItNamesAndKeepsScoreAndRampTimer) {
  // Every field starts away from its default, so a reset and a kept value cannot be confused.
  game.gameOver = false;
  game.score = 1234;
  game.rampTimer = 1.25f;
  game.player.x = 12.5f;
  game.player.y = 590.0f;
  game.spawnIntervalMs = 83;
  game.fallSpeed = 540;
  game.blocks.push_back(makeBlock(10, 0, 0));
  game.blocks.push_back(makeBlock(20, 5, 5));
  endGame();
  EXPECT_TRUE(game.gameOver);
  EXPECT_EQ(game.score, 1234);
  EXPECT_EQ(game.rampTimer, 1.25f);
  EXPECT_EQ(game.player.x, 300.0f);
  EXPECT_EQ(game.player.y, 300.0f);
  EXPECT_EQ(game.player.w, 20);
  EXPECT_EQ(game.player.h, 20);
  EXPECT_TRUE(game.blocks.empty());
  EXPECT_EQ(game.spawnIntervalMs, 100);
  EXPECT_EQ(game.fallSpeed, 200);
}

TEST(GameCycle, StartGameResetsScoreOnlyAndLeavesDifficultyAsItWas) {
  game.score = 77;
  game.rampTimer = 1.9f;
  game.spawnIntervalMs = 99;
  game.fallSpeed = 220;
  game.player.x = 10.0f;
  startGame();
  EXPECT_FALSE(game.gameOver);
  EXPECT_EQ(game.score, 0);
  EXPECT_EQ(game.rampTimer, 1.9f);
  EXPECT_EQ(game.spawnIntervalMs, 99);
  EXPECT_EQ(game.fallSpeed, 220);
  EXPECT_EQ(game.player.x, 10.0f);
}

TEST(GameCycle, RampTimerCarriesIntoTheNextGame) {
  game.gameOver = false;
  // Neither 1.9 nor 0.1 seconds makes a step alone; the step comes only if the timer survives both
  // endGame and startGame.
  game.frameSeconds = 1.9;
  advanceDifficulty();
  endGame();
  startGame();
  game.frameSeconds = 0.1;
  advanceDifficulty();
  EXPECT_EQ(game.fallSpeed, 220);
  EXPECT_EQ(game.spawnIntervalMs, 99);
}

TEST(GameCycle, AStepInTheFrameThatEndsTheGameCarriesIntoTheNextGame) {
  game.gameOver = false;
  game.rampTimer = 1.99f;
  game.spawnIntervalMs = 90;
  game.fallSpeed = 400;
  game.frameSeconds = 0.02;
  // The reset to 100 and 200 comes first, then 1.99 + 0.02 passes two seconds and steps to 99 and
  // 220. In the opposite order the reset would wipe the step out.
  endGame();             // the sweep ends the game first...
  advanceDifficulty();   // ...then the same frame's difficulty step
  startGame();
  EXPECT_EQ(game.spawnIntervalMs, 99);
  EXPECT_EQ(game.fallSpeed, 220);
  EXPECT_EQ(game.rampTimer, 0.0f);
}

}  // namespace
