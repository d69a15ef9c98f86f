// Keys: D, A, S and W move the square the right way at about 500 pixels per second, and the
// playfield's edges stop it.
#include <iostream>
#include <sstream>
#include <thread>

#include "game_in_x.h"

namespace {

struct KeyCase {
  char key;
  int dx;  // the direction the key moves the square in
  int dy;
};

// One frame of the game seen while the key is held.
struct Sample {
  double seconds = 0.0;         // since the key went down
  std::optional<Point> square;  // empty while the square is out of sight or covered
  std::optional<Box> glow;      // around every blue pixel: the square and its glow
};

bool sameSpot(const Sample& a, const Sample& b) {
  return a.square == b.square && (a.square || a.glow == b.glow);
}

std::string describe(const std::vector<Sample>& samples) {
  std::ostringstream text;
  for (const Sample& s : samples) {
    text << "  " << s.seconds << " s: ";
    if (s.square) {
      text << "square at (" << s.square->x << ", " << s.square->y << ")\n";
    } else if (s.glow) {
      text << "no square, blue within {" << s.glow->x << ", " << s.glow->y << ", " << s.glow->w
           << ", " << s.glow->h << "}\n";
    } else {
      text << "no blue\n";
    }
  }
  return text.str();
}

class KeyMove : public GameInX, public ::testing::WithParamInterface<KeyCase> {};

}  // namespace

TEST_P(KeyMove, HoldingTheKeyMovesTheSquareAtAbout500PixelsPerSecondUpToTheEdge) {
  const KeyCase c = GetParam();
  ASSERT_TRUE(launch());
  ASSERT_TRUE(waitFor(showsGameOver, 5.0));

  // A falling block may end the game during the hold; then the check is made again in a new game.
  std::vector<Sample> samples;
  bool interrupted = true;
  for (int attempt = 1; attempt <= 8 && interrupted; ++attempt) {
    ASSERT_TRUE(waitFor(showsGameOver, 20.0)) << "the previous game did not end";
    const auto first = startPlay();
    ASSERT_TRUE(first) << "a left click did not start a game";
    const auto start = findPlayer(*first);
    ASSERT_TRUE(start) << "no blue square at the start of play";
    ASSERT_EQ(*start, (Point{300, 300}));

    ASSERT_TRUE(pressKey(c.key));
    const double down = nowSeconds();
    samples.clear();
    interrupted = false;
    Picture previous = *first;
    while (nowSeconds() - down < 4.0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const Picture picture = shot();
      if (picture.width == 0) continue;
      if (showsGameOver(picture)) {
        interrupted = true;
        keep("interrupted-" + std::to_string(attempt), picture);
        break;
      }
      if (picture.pixels == previous.pixels) continue;  // still the same frame
      previous = picture;
      samples.push_back({picture.seconds - down, findPlayer(picture), boundsOf(picture, isBluish)});
      // Stopped: three frames in a row agree, away from the middle.
      const size_t n = samples.size();
      if (n >= 3 && sameSpot(samples[n - 3], samples[n - 2]) &&
          sameSpot(samples[n - 2], samples[n - 1]) && samples[n - 1].square != start &&
          samples[n - 1].seconds - samples[n - 3].seconds >= 0.1) {
        keep("stopped", picture);
        break;
      }
    }
    ASSERT_TRUE(releaseKey(c.key));
  }
  ASSERT_FALSE(interrupted) << "every game ended before the square reached the edge";
  ASSERT_FALSE(samples.empty());
  SCOPED_TRACE("frames after the key went down:\n" + describe(samples));

  // The right way: only along the key's axis, never back.
  const bool horizontal = c.dx != 0;
  const int direction = c.dx + c.dy;
  auto along = [&](Point p) { return horizontal ? p.x : p.y; };
  auto across = [&](Point p) { return horizontal ? p.y : p.x; };
  int previous = 300;
  for (const Sample& s : samples) {
    if (!s.square) continue;
    EXPECT_EQ(across(*s.square), 300) << "moved off the key's axis at " << s.seconds << " s";
    EXPECT_GE((along(*s.square) - previous) * direction, 0)
        << "moved back at " << s.seconds << " s";
    previous = along(*s.square);
  }

  // Stopped at the edge. While a step is shorter than the square, some of it stays in sight: at
  // the right and the bottom the game stops it once it touches the edge, at the top and the left
  // once it has passed it, by less than one step either way. A frame long enough for a step of 20
  // pixels or more may carry it out of sight; then its glow still clings to that edge.
  const Sample& last = samples.back();
  if (last.square) {
    const int stop = along(*last.square);
    if (direction > 0) {
      EXPECT_GE(stop, 580) << "stopped before the edge";
      EXPECT_LE(stop, 599) << "out of sight";
    } else {
      EXPECT_LE(stop, 0) << "stopped before the edge";
      EXPECT_GE(stop, -19) << "out of sight";
    }
  } else {
    // Out of sight: what is left of its glow clings to the edge, and the other key brings it back.
    if (last.glow) {
      const Box glow = *last.glow;
      const int glowFirst = horizontal ? glow.x : glow.y;
      const int glowLast = glowFirst + (horizontal ? glow.w : glow.h) - 1;
      EXPECT_TRUE(direction > 0 ? glowFirst > 599 - 34 && glowLast == 599
                                : glowFirst == 0 && glowLast < 34)
          << "the glow of a square out of sight lies away from the edge";
    }
    const char back = horizontal ? (direction > 0 ? 'a' : 'd') : (direction > 0 ? 'w' : 's');
    ASSERT_TRUE(pressKey(back));
    const auto seen = waitFor([](const Picture& p) { return findPlayer(p).has_value(); }, 1.0);
    ASSERT_TRUE(releaseKey(back));
    ASSERT_TRUE(seen) << "the square out of sight did not come back with the other key";
    keep("back", *seen);
    const int comeBack = along(*findPlayer(*seen));
    EXPECT_TRUE(direction > 0 ? comeBack > 450 : comeBack < 130)
        << "the square came back from far beyond the edge, to " << comeBack;
  }

  // About 500 pixels per second on the way: the frames that show the square between its start and
  // its stop.
  std::vector<std::pair<double, double>> moving;
  for (const Sample& s : samples) {
    if (!s.square) continue;
    const bool atStop = last.square && along(*s.square) == along(*last.square);
    if (along(*s.square) != 300 && !atStop) {
      moving.emplace_back(s.seconds, along(*s.square));
    }
  }
  ASSERT_GE(moving.size(), 2u) << "too few frames of the square on its way";
  ASSERT_GT(moving.back().first - moving.front().first, 0.1) << "moved too fast to measure";
  const double speed = slopeOf(moving) * direction;
  const double frameSeconds = (samples.back().seconds - samples.front().seconds) /
                              static_cast<double>(std::max<size_t>(samples.size() - 1, 1));
  std::cout << "speed " << speed << " px/s from " << moving.size() << " frames; frames about "
            << static_cast<int>(frameSeconds * 1000) << " ms apart\n";
  EXPECT_GT(speed, 300.0) << "too slow";
  EXPECT_LT(speed, 750.0) << "too fast";

  closeAndExpectExit();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMove,
                         ::testing::Values(KeyCase{'d', 1, 0}, KeyCase{'a', -1, 0},
                                           KeyCase{'s', 0, 1}, KeyCase{'w', 0, -1}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(1, info.param.key);
                         });
