// The length of a frame, computed from two performance-counter reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "shell/frame_loop.h"

namespace {

struct TimingCase {
  const char* name;
  uint64_t prev;
  uint64_t now;
  uint64_t frequency;
  double seconds;
};

TEST(FrameTiming, SecondsFromCounterReads) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  const TimingCase cases[] = {
      {"equal reads give zero", 123456789, 123456789, 1000000000, 0.0},
      {"a sixtieth of a second", 1000, 1000 + 16666667, 1000000000, 0.016666667},
      {"a millisecond on a microsecond counter", 5, 1005, 1000000, 0.001},
      {"the counter itself wrapping", max - 9, 10, 1000000000, 20e-9},
      // 2^60 ticks times 1000 wraps to 2^63 in 64 bits, so the result is far shorter than the
      // 2^60 / 10^9 seconds that an unwrapped product would give.
      {"ticks times 1000 wrapping", 0, uint64_t{1} << 60, 1000000000,
       9223372036.854775808 * 0.001},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(computeFrameSeconds(c.prev, c.now, c.frequency), c.seconds, c.seconds * 1e-9 + 1e-15)
        << c.name;
  }
}

TEST(FrameTiming, EqualReadsAreExactlyZero) {
  EXPECT_EQ(computeFrameSeconds(42, 42, 1000000000), 0.0);
}

}  // namespace
