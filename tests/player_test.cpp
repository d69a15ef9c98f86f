// The player's square: moves by the keys, stops at the edges it stands on, is drawn and scores.
#include <gtest/gtest.h>

#include "play/player.h"
#include "shell/game_state.h"
#include "support/fake_input.h"
#include "support/headless.h"

namespace {

constexpr uint32_t kBlue = 0x0000FF00u;
constexpr uint32_t kBlack = 0x00000000u;

// The colour of a read-back pixel without its alpha, which the window's format may not keep.
uint32_t colourAt(int x, int y) {
  return readPixel(x, y) & 0xFFFFFF00u;
}

class Player : public ::testing::Test {
 protected:
  void SetUp() override { openHeadlessScreen(false); }
  void TearDown() override { closeHeadlessScreen(); }

  static void clearScreen() {
    SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
    SDL_RenderClear(game.renderer);
  }

  // One update from (x, y) with `keys` held and a frame of `seconds`.
  static void step(float x, float y, const char* keys, double seconds) {
    game.player.x = x;
    game.player.y = y;
    holdKeys(keys);
    game.frameSeconds = seconds;
    clearScreen();
    EXPECT_EQ(updatePlayer(game.player), 0);
  }

  // The 20 × 20 square is blue exactly from (left, top) on: its inner corners are blue and the
  // pixels just outside it, where they lie in the window, are black.
  static void expectSquareAt(int left, int top) {
    const int right = left + 19;
    const int bottom = top + 19;
    for (int x : {left, right}) {
      for (int y : {top, bottom}) {
        if (x >= 0 && x < 600 && y >= 0 && y < 600) {
          EXPECT_EQ(colourAt(x, y), kBlue) << "inside at " << x << "," << y;
        }
      }
    }
    const int outside[][2] = {
        {left - 1, top}, {right + 1, top}, {left, top - 1}, {left, bottom + 1}};
    for (const auto& p : outside) {
      if (p[0] >= 0 && p[0] < 600 && p[1] >= 0 && p[1] < 600) {
        EXPECT_EQ(colourAt(p[0], p[1]), kBlack) << "outside at " << p[0] << "," << p[1];
      }
    }
  }
};

struct MoveCase {
  const char* name;
  float x, y;
  const char* keys;
  double seconds;
  float movedX, movedY;
  int drawnX, drawnY;
};

TEST_F(Player, MovesByTheKeysFromThePositionBeforeTheMove) {
  const MoveCase cases[] = {
      {"w and d step 5 each at 0.01 s", 300, 300, "wd", 0.01, 305, 295, 305, 295},
      {"s and a", 300, 300, "sa", 0.01, 295, 305, 295, 305},
      {"no key, no move", 300, 300, "", 0.01, 300, 300, 300, 300},
      {"w beats s", 300, 300, "ws", 0.01, 300, 295, 300, 295},
      {"d beats a", 300, 300, "da", 0.01, 305, 300, 305, 300},
      {"w blocked at the top lets s move down", 300, 0, "ws", 0.01, 300, 5, 300, 5},
      {"d blocked at the right lets a move left", 580, 300, "da", 0.01, 575, 300, 575, 300},
      {"y exactly 0 blocks w", 300, 0, "w", 0.01, 300, 0, 300, 0},
      {"y exactly 580 blocks s", 300, 580, "s", 0.01, 300, 580, 300, 580},
      {"x exactly 0 blocks a", 0, 300, "a", 0.01, 0, 300, 0, 300},
      {"x exactly 580 blocks d", 580, 300, "d", 0.01, 580, 300, 580, 300},
      {"579.5 is not blocked and overshoots", 300, 579.5f, "s", 0.016, 300, 587.5f, 300, 587},
      {"0.5 is not blocked and overshoots the top", 300, 0.5f, "w", 0.016, 300, -7.5f, 300, -7},
      {"above the field w is blocked", 300, -3.7f, "w", 0.01, 300, -3.7f, 300, -3},
      {"left of the field a is blocked", -3.7f, 300, "a", 0.01, -3.7f, 300, -3, 300},
      {"left of the field d is not", -3.7f, 300, "d", 0.01, 1.3f, 300, 1, 300},
      {"a zero step moves nothing", 300, 300, "wasd", 0.0, 300, 300, 300, 300},
      {"a long frame moves the whole step", 300, 500, "s", 0.5, 300, 750, 300, 750},
      {"out of sight below, s is blocked", 300, 750, "s", 0.5, 300, 750, 300, 750},
      {"and w brings it back", 300, 750, "w", 0.5, 300, 500, 300, 500},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    step(c.x, c.y, c.keys, c.seconds);
    EXPECT_FLOAT_EQ(game.player.x, c.movedX);
    EXPECT_FLOAT_EQ(game.player.y, c.movedY);
    EXPECT_EQ(game.player.w, 20);
    EXPECT_EQ(game.player.h, 20);
    expectSquareAt(c.drawnX, c.drawnY);
  }
}

TEST_F(Player, StepIsAddedInDoubleAndRoundedToFloatOnce) {
  // Here the sum in double, rounded once, is 51.8727989; a float step added in float arithmetic
  // would give 51.8728027.
  step(45.7f, 45.7f, "sd", 0.0123456);
  EXPECT_EQ(game.player.x, 51.8727989f);
  EXPECT_EQ(game.player.y, 51.8727989f);
  step(51.8727989f, 51.8727989f, "wa", 0.0123456);
  EXPECT_FLOAT_EQ(game.player.x, 45.7f);
}

TEST_F(Player, OvershootIsBlockedOnlyFromTheNextUpdate) {
  step(300, 579.5f, "s", 0.016);
  EXPECT_FLOAT_EQ(game.player.y, 587.5f);
  game.frameSeconds = 0.016;
  updatePlayer(game.player);
  EXPECT_FLOAT_EQ(game.player.y, 587.5f);
  holdKeys("ws");
  updatePlayer(game.player);
  EXPECT_FLOAT_EQ(game.player.y, 579.5f);
}

// A key held frame after frame from the middle, as a player holds it: the square goes its way up
// to the edge and stands there, touching the right and the bottom edges, past the top and the left
// ones by less than a step. (The end-to-end key tests leave the top to this one: a square waiting
// there in a real game is where the blocks are born.)
TEST_F(Player, AKeyHeldWalksTheSquareToItsEdgeWhereItStaysWithinOneStep) {
  struct EdgeCase {
    const char* key;
    int dx, dy;
  };
  const double frame = 0.016;
  const float step = static_cast<float>(frame * 500.0);
  for (const EdgeCase c :
       {EdgeCase{"w", 0, -1}, EdgeCase{"a", -1, 0}, EdgeCase{"s", 0, 1}, EdgeCase{"d", 1, 0}}) {
    SCOPED_TRACE(c.key);
    game.player.x = 300;
    game.player.y = 300;
    holdKeys(c.key);
    game.frameSeconds = frame;
    float previous = 300;
    for (int i = 0; i < 200; ++i) {
      updatePlayer(game.player);
      const float along = c.dx != 0 ? game.player.x : game.player.y;
      EXPECT_GE((along - previous) * static_cast<float>(c.dx + c.dy), 0.0f) << "moved back";
      previous = along;
    }
    EXPECT_EQ(c.dx != 0 ? game.player.y : game.player.x, 300.0f) << "moved off its axis";
    if (c.dx + c.dy > 0) {
      EXPECT_GE(previous, 580.0f);
      EXPECT_LT(previous, 580.0f + step);
    } else {
      EXPECT_LE(previous, 0.0f);
      EXPECT_GT(previous, -step);
    }
  }
}

TEST_F(Player, ScoreGrowsByOnePerCallWhateverTheKeys) {
  const char* keys[] = {"", "w", "wasd", "", "sd"};
  game.score = 41;
  int32_t expected = 41;
  for (const char* held : keys) {
    step(game.player.x, game.player.y, held, 0.01);
    ++expected;
    EXPECT_EQ(game.score, expected) << "keys \"" << held << "\"";
  }
  step(300, 300, "", 0.0);
  EXPECT_EQ(game.score, expected + 1) << "a zero-length frame still counts";
}

TEST_F(Player, ScoreWrapsAroundInsteadOfOverflowing) {
  game.score = INT32_MAX;
  step(300, 300, "", 0.01);
  EXPECT_EQ(game.score, INT32_MIN);
}

TEST_F(Player, SquareIsOpaqueBlueOverWhatWasDrawnBefore) {
  SDL_SetRenderDrawColor(game.renderer, 255, 255, 255, 255);
  SDL_RenderClear(game.renderer);
  game.frameSeconds = 0.0;
  holdKeys("");
  updatePlayer(game.player);
  EXPECT_EQ(colourAt(300, 300), kBlue);
  EXPECT_EQ(colourAt(319, 319), kBlue);
  EXPECT_EQ(colourAt(320, 320), 0xFFFFFF00u);
}

}  // namespace
