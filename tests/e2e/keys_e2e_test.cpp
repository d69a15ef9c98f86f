// Keys: D, A, S and W move the square their way at about 500 pixels a second: D, A and S up to
// their edges, W part of the way up.
#include <iostream>
#include <sstream>
#include <thread>

#include "game_in_x.h"

namespace {

struct KeyCase {
  char key;
  int dx;  // the direction the key moves the square in
  int dy;
  // Held until the square stands still at the edge; otherwise let go once the square has come
  // kPartWay pixels of the way. The top edge is where the blocks are born: a square waiting there
  // is soon hit, on a busy machine before the pictures can show it still. The stop at the top is
  // left to the player's unit tests, where no block falls.
  bool toTheEdge;
};

// How far W carries the square up from the middle: half the way to the top, room for pictures
// enough to measure its speed, and far below where blocks are born. On the way a block may still
// meet it, as on the other keys' ways; then the check is made again in a new game.
constexpr int kPartWay = 150;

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

// The pictures that show the square on its way, as (seconds, place along the key's axis): between
// its start and the edge, where the game stops it.
std::vector<std::pair<double, double>> onTheWay(const KeyCase& c, Point start,
                                                const std::vector<Sample>& samples) {
  std::vector<std::pair<double, double>> moving;
  for (const Sample& s : samples) {
    if (!s.square) continue;
    const int along = c.dx != 0 ? s.square->x : s.square->y;
    const bool atEdge = c.dx + c.dy > 0 ? along >= 580 : along <= 0;
    if (along != (c.dx != 0 ? start.x : start.y) && !atEdge) moving.emplace_back(s.seconds, along);
  }
  return moving;
}

// Enough pictures on the way to measure a speed: two or more, over more than a tenth of a second.
bool measurable(const std::vector<std::pair<double, double>>& moving) {
  return moving.size() >= 2 && moving.back().first - moving.front().first > 0.1;
}

struct Hold {
  bool interrupted = false;  // a block ended the game
  std::vector<Sample> samples;
};

class KeyMove : public GameInX, public ::testing::WithParamInterface<KeyCase> {
 protected:
  // Holds the case's key down, the square coming from `from` as `shown`, until the square stands
  // still (the same spot for three frames and a tenth of a second) or, for a case that stops short
  // of the edge, has come kPartWay pixels or gone out of sight; or until the game ends, or a few
  // seconds pass. Then lets go.
  Hold holdKey(const KeyCase& c, Point from, const Picture& shown) {
    Hold hold;
    const char key = c.key;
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
      if (!c.toTheEdge) {
        const auto& at = samples.back().square;
        if (!at || (at->x - from.x) * c.dx + (at->y - from.y) * c.dy >= kPartWay) {
          keep(std::string("part-way-") + key, picture);
          break;
        }
        continue;
      }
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

TEST_P(KeyMove, HoldingTheKeyMovesTheSquareItsWayAtAbout500PixelsPerSecond) {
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
  const std::string what =
      std::string("holding ") + c.key + (c.toTheEdge ? " up to the edge" : " part of the way");
  ASSERT_TRUE(checkInAGame(what, 12, [&](const Picture& play) {
    back.reset();
    const auto middle = findPlayer(play);
    if (!middle || *middle != Point{300, 300}) {
      ADD_FAILURE() << "no blue square in the middle at the start of play";
      return InPlay::Done;
    }
    start = *middle;
    hold = holdKey(c, start, play);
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
    // A machine kept busy by other work may take its pictures too seldom to show the square on
    // its way; a game that moved it at a far greater speed would show it on its way in none.
    const auto moving = onTheWay(c, start, hold.samples);
    if (!measurable(moving)) {
      std::cout << moving.size() << " pictures showed the square on its way: too few to measure "
                << "its speed\n"
                << describe(hold.samples);
      return InPlay::CutShort;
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

  // Stopped at the edge, or let go part of the way. While a step is shorter than the square, some
  // of it stays in sight: at the right and the bottom the game stops it once it touches the edge,
  // at the top and the left once it has passed it, by less than one step either way. A frame long
  // enough for a step of 20 pixels or more may carry it out of sight; then its glow still clings
  // to that edge.
  const Sample& last = samples.back();
  if (last.square && !c.toTheEdge) {
    EXPECT_GE((along(*last.square) - along(start)) * direction, kPartWay)
        << "let go before it had come " << kPartWay << " pixels";
  } else if (last.square) {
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

  // About 500 pixels per second on the way.
  const auto moving = onTheWay(c, start, samples);
  const double speed = slopeOf(moving) * direction;
  std::cout << "square's speed " << speed << " px/s, measured on " << moving.size()
            << " pictures of it on its way\n";
  EXPECT_GT(speed, 300.0) << "too slow";
  EXPECT_LT(speed, 750.0) << "too fast";

  closeAndExpectExit();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyMove,
                         ::testing::Values(KeyCase{'d', 1, 0, true}, KeyCase{'a', -1, 0, true},
                                           KeyCase{'s', 0, 1, true}, KeyCase{'w', 0, -1, false}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           return std::string(1, info.param.key);
                         });
