// Entry point of the unit tests: SDL runs headless unless a test or its caller says otherwise.
#include <SDL_stdinc.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Set here rather than only in CTest's properties, so running the test binary by hand is just as
  // headless; a value already in the environment wins.
  SDL_setenv("SDL_VIDEODRIVER", "dummy", 0);
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
