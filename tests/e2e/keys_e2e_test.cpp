// Keys: D, A, S and W move the square their way at about 500 pixels a second, up to the edges.
#include <iostream>
#include <sstream>
#include <thread>

#include "game_in_x.h"

namespace {

struct KeyCase {
  char key;
  int dx;  // the direction the key moves the square in
  int dy;
  // A key held first, to the edge, to start from a safer place: the blocks fall from the top, and
  // fewer of them pass the left edge (only those whose own left edge is left of 20).
  char before;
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

struct Hold {
  bool interrupted = false;  // a block ended the game
  std::vector<Sample> samples;
};

class KeyMove : public GameInX, public ::testing::WithParamInterface<KeyCase> {
 protected:
  // Holds `key` down until the square, coming from `from` as `shown`, stands still (the same spot
  // for three frames and a tenth of a second), the game ends, or a few seconds pass; then lets go.
  Hold holdUntilStill(char key, Point from, const Picture& shown) {
    Hold hold;
    if (!pressKey(key)) {
      ADD_FAILURE() << "cannot press " << key;
      return hold;
    }
    const double down = nowSeconds();
    Picture previous = shown;
    while (nowSeconds() - down < 4.0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const Picture picture = shot();
      if (picture.width == 0) continue;
      if (showsGameOver(picture)) {
        hold.interrupted = true;
        keep(std::string("interrupted-") + key, picture);
        std::cout << "a block ended the game " << picture.seconds - down << " s into holding "
                  << key << "\n"
                  << describe(hold.samples);
        break;
      }
      if (picture.pixels == previous.pixels) continue;  // still the same frame
      previous = picture;
      auto& samples = hold.samples;
      samples.push_back({picture.seconds - down, findPlayer(picture), boundsOf(picture, isBluish)});
      // Still: at least three frames in a row and a tenth of a second at one spot.
      size_t first = samples.size() - 1;
      while (first > 0 && sameSpot(samples[first - 1], samples.back())) --first;
      if (samples.size() - first >= 3 && samples.back().square != from &&
          samples.back().seconds - samples[first].seconds >= 0.1) {
        keep(std::string("still-") + key, picture);
        break;
      }
    }
    if (!releaseKey(key)) ADD_FAILURE() << "cannot release " << key;
    return hold;
  }

  // Brings a square that a long frame carried out of sight past an edge back with `key`, letting
  // go as soon as it shows. Returns where it first showed and where it then stays. (Its steps
  // there may be long on a busy machine: it is given a few seconds.)
  std::optional<std::pair<Point, Point>> bringBack(char key) {
    if (!pressKey(key)) return std::nullopt;
    const auto seen = waitFor([](const Picture& p) { return findPlayer(p).has_value(); }, 3.0);
    if (!releaseKey(key) || !seen) return std::nullopt;
    keep(std::string("back-") + key, *seen);
    std::optional<Point> spot;
    double since = 0.0;
    const double deadline = nowSeconds() + 3.0;
    while (nowSeconds() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const Picture picture = shot();
      const auto place = picture.width > 0 ? findPlayer(picture) : std::nullopt;
      if (!place) continue;
      if (place != spot) {
        spot = place;
        since = picture.seconds;
      } else if (picture.seconds - since >= 0.1) {
        return std::make_pair(*findPlayer(*seen), *spot);
      }
    }
    return std::nullopt;
  }
};

}  // namespace

TEST_P(KeyMove, HoldingTheKeyMovesTheSquareAtAbout500PixelsPerSecondUpToTheEdge) {
  const KeyCase c = GetParam();
  ASSERT_TRUE(launch());
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds));

  // A falling block may end the game during the hold; then the check is made again in a new game.
  Hold hold;
  Point start;
  // Where a square out of sight at the end of the hold came back with the other key.
  std::optional<std::pair<Point, Point>> back;
  const bool horizontal = c.dx != 0;
  const int direction = c.dx + c.dy;
  const char otherKey = horizontal ? (direction > 0 ? 'a' : 'd') : (direction > 0 ? 'w' : 's');
  const std::string what = std::string("holding ") + c.key + " up to the edge";
  ASSERT_TRUE(checkInAGame(what, 12, [&](const Picture& play) {
    Picture shown = play;
    back.reset();
    const auto middle = findPlayer(shown);
    if (!middle || *middle != Point{300, 300}) {
      ADD_FAILURE() << "no blue square in the middle at the start of play";
      return InPlay::Done;
    }
    start = *middle;
    if (c.before != 0) {
      const Hold first = holdUntilStill(c.before, start, shown);
      if (first.interrupted) return InPlay::CutShort;
      if (first.samples.empty()) {
        std::cout << "no frame came while " << c.before << " was held\n";
        return InPlay::CutShort;
      }
      if (first.samples.back().square) {
        start = *first.samples.back().square;
      } else {
        const auto returned = bringBack('d');  // carried out of sight past the left edge
        if (!returned) {
          std::cout << "the square out of sight past the left edge did not come back in sight\n";
          return InPlay::CutShort;
        }
        start = returned->second;
      }
      shown = shot();
    }
    hold = holdUntilStill(c.key, start, shown);
    if (hold.interrupted) return InPlay::CutShort;
    if (!hold.samples.empty() && !hold.samples.back().square) {
      // Out of sight past the edge: the other key brings it back, where blocks still fall.
      back = bringBack(otherKey);
      if (!back && showsGameOver(shot())) {
        std::cout << "a block ended the game while the square was brought back with " << otherKey
                  << "\n";
        return InPlay::CutShort;
      }
    }
    return InPlay::Done;
  }));
  const std::vector<Sample>& samples = hold.samples;
  ASSERT_FALSE(samples.empty());
  SCOPED_TRACE("frames after the key went down:\n" + describe(samples));

  // The right way: only along the key's axis, never back.
  auto along = [&](Point p) { return horizontal ? p.x : p.y; };
  auto across = [&](Point p) { return horizontal ? p.y : p.x; };
  int previous = along(start);
  for (const Sample& s : samples) {
    if (!s.square) continue;
    EXPECT_EQ(across(*s.square), across(start))
        << "moved off the key's axis at " << s.seconds << " s";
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
    ASSERT_TRUE(back) << "the square out of sight did not come back with the other key";
    const int comeBack = along(back->first);
    EXPECT_TRUE(direction > 0 ? comeBack > 450 : comeBack < 130)
        << "the square came back from far beyond the edge, to " << comeBack;
  }

  // About 500 pixels per second on the way: the frames that show the square between its start and
  // its stop.
  std::vector<std::pair<double, double>> moving;
  for (const Sample& s : samples) {
    if (!s.square) continue;
    const bool atStop = last.square && along(*s.square) == along(*last.square);
    if (along(*s.square) != along(start) && !atStop) {
      moving.emplace_back(s.seconds, along(*s.square));
    }
  }
  ASSERT_GE(moving.size(), 2u) << "too few frames of the square on its way";
  ASSERT_GT(moving.back().first - moving.front().first, 0.1) << "moved too fast to measure";
  const double speed = slopeOf(moving) * direction;
  std::cout << "square's speed " << speed << " px/s, measured on " << moving.size()
            << " pictures of it on its way\n";
  EXPECT_GT(speed, 300.0) << "too slow";
  EXPECT_LT(speed, 750.0) << "too fast";

  closeAndExpectExit();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMove,
                         ::testing::Values(KeyCase{'d', 1, 0, 0}, KeyCase{'a', -1, 0, 0},
                                           KeyCase{'s', 0, 1, 0}, KeyCase{'w', 0, -1, 'a'}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(1, info.param.key);
                         });
