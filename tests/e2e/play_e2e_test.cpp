// Play: a click starts a game: the player in the middle, its glow, falling blocks, the score.
#include <algorithm>
#include <iostream>
#include <thread>

#include "game_in_x.h"

namespace {

// The fading blue of the player's outer glow rings: blue only, neither black nor full.
bool isGlowBlue(Rgb p) {
  return p.r == 0 && p.g == 0 && p.b > 0 && p.b < 255;
}

// The score can be read when nothing but the score is lit around the top-left corner: no block or
// block glow near it (a block always brings half-lit rings, which text never has).
bool showsScoreAlone(const Picture& picture) {
  const Box corner{0, 0, 110, 120};
  int litOutside = 0;
  for (int y = corner.y; y < corner.y + corner.h; ++y) {
    for (int x = corner.x; x < corner.x + corner.w; ++x) {
      const bool inScore = x >= kPlayScoreBox.x && x < kPlayScoreBox.x + kPlayScoreBox.w &&
                           y < kPlayScoreBox.y + kPlayScoreBox.h;
      if (!inScore && isLit(picture.at(x, y))) ++litOutside;
    }
  }
  return litOutside == 0 && countPixels(picture, kPlayScoreBox, isHalfLit) == 0;
}

int lowestBlockBottom(const Picture& picture) {
  int bottom = -1;
  for (const Box& block : findBlocks(picture)) bottom = std::max(bottom, block.y + block.h);
  return bottom;
}

}  // namespace

TEST_F(GameInX, ALeftClickStartsAGameWithThePlayerItsGlowFallingBlocksAndTheScore) {
  ASSERT_TRUE(launch());
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds));

  // The first second of a game, from its first picture. A block needs a good second and a quarter
  // to fall from the top to the player, but the first picture may come late on a busy machine (or
  // when Wine holds a frame back), so a block may end the game during the second: then it is
  // watched again in a new game.
  std::optional<Picture> late;
  std::optional<Picture> scoreAlone;
  const bool watched = checkInAGame("the first second of play", 3, [&](const Picture& first) {
    keep("first-play-frame", first);
    if (lowestBlockBottom(first) > 200) {
      std::cout << "the first picture of play came late: a block has fallen to "
                << lowestBlockBottom(first) << "\n";
      return InPlay::CutShort;
    }
    // The first frames of a game: no block has come down near the player yet.
    const auto player = findPlayer(first);
    if (!player) {
      ADD_FAILURE() << "no blue 20 x 20 square";
      return InPlay::Done;
    }
    EXPECT_EQ(player->x, 300);
    EXPECT_EQ(player->y, 300);
    EXPECT_EQ(countPixels(first, {300, 300, 20, 20}, isPureBlue), 400);
    EXPECT_TRUE(isPureBlue(first.at(320, 311))) << "the innermost glow ring is not pure blue";
    EXPECT_TRUE(isBlack(first.at(320, 310))) << "the glow's unlit cross is lit";
    // The unlit cross of the glow: row 310 and column 310 beside the square, as far as rings reach.
    for (int d = 0; d < 15; ++d) {
      EXPECT_TRUE(isBlack(first.at(320 + d, 310))) << "row 310 lit at x " << 320 + d;
      EXPECT_TRUE(isBlack(first.at(299 - d, 310))) << "row 310 lit at x " << 299 - d;
      EXPECT_TRUE(isBlack(first.at(310, 320 + d))) << "column 310 lit at y " << 320 + d;
      EXPECT_TRUE(isBlack(first.at(310, 299 - d))) << "column 310 lit at y " << 299 - d;
    }
    EXPECT_GT(countPixels(first, {285, 285, 50, 50}, isGlowBlue), 800)
        << "the glow rings are missing";
    EXPECT_EQ(countPixels(first, {260, 260, 100, 100}, isWhite), 0)
        << "something white near the player";

    // Blocks come in at the top and fall at the starting speed of 200 pixels per second. A block
    // moves before it is first drawn, by one frame's fall, so "at the top" allows a slow frame.
    // Blocks fall alike, so the lowest bottom edge on screen moves at their speed.
    bool blockAtTop = false;
    bool blockOfSpawnSize = false;
    std::vector<std::pair<double, double>> lowest;
    late.reset();
    for (double age = 0.0; age < 1.0;) {
      const Picture picture = shot();
      if (picture.width == 0) continue;
      if (!showsPlay(picture)) {
        if (!waitFor(showsGameOverText, 2.0)) {
          ADD_FAILURE() << "the picture shows neither play nor the game-over screen";
          return InPlay::Done;
        }
        std::cout << "a block ended the game " << picture.seconds - first.seconds
                  << " s after its first picture\n";
        return InPlay::CutShort;
      }
      age = picture.seconds - first.seconds;
      for (const Box& block : findBlocks(picture)) {
        blockAtTop = blockAtTop || block.y <= 50;
        blockOfSpawnSize = blockOfSpawnSize || (block.w >= 20 && block.w <= 49 && block.h >= 20 &&
                                                block.h <= 49 && block.x + block.w < 600);
      }
      if (age >= 0.3) lowest.emplace_back(picture.seconds, lowestBlockBottom(picture));
      if (age >= 0.9 && !late) late = picture;
      if (!scoreAlone && showsScoreAlone(picture)) scoreAlone = picture;
    }
    EXPECT_TRUE(blockAtTop) << "no block came in at the top";
    EXPECT_TRUE(blockOfSpawnSize) << "no white block of 20 to 49 pixels a side";
    // The fall speed is measured where frames come evenly: under Wine a frame is now and then held
    // back for a large part of a second while the pictures go on being taken, which made the slope
    // over this short stretch read anywhere from 70 to 405 px/s. (The Windows game falls by the
    // same code; its keys' speed is left out under Wine for the same reason.)
    if (gameLauncher().runner.empty()) {
      const double speed = slopeOf(lowest);
      EXPECT_GT(speed, 130.0) << "blocks fall too slowly";
      EXPECT_LT(speed, 320.0) << "blocks fall too fast";
    }
    return InPlay::Done;
  });
  ASSERT_TRUE(watched);
  ASSERT_TRUE(late);
  keep("late", *late);

  // The score: white text in the top-left corner, and nothing else there. Blocks pass through
  // the corner; wait for a moment without them, in a new game if a block ends this one.
  const double searchEnd = nowSeconds() + 15.0;
  while (!scoreAlone && nowSeconds() < searchEnd) {
    const Picture picture = shot();
    if (showsGameOver(picture)) {
      ASSERT_TRUE(startPlay()) << "a left click did not start another game";
    } else if (showsPlay(picture) && showsScoreAlone(picture)) {
      scoreAlone = picture;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(scoreAlone) << "never saw the top-left corner free of blocks";
  keep("score", *scoreAlone);
  EXPECT_GT(countPixels(*scoreAlone, kPlayScoreBox, isWhite), 50) << "no score in the corner";
  saveForDocs("play.png", *late);

  closeAndExpectExit();
}
