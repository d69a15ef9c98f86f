// Entry point of the identity tests built for the browser, each into a page of its own: the glow's
// draws on WebGL, through SDL's opengles2 renderer, the one the web game gets (only the comparison
// on the game's own window runs: the fallback test's software renderer would want the canvas that
// WebGL already holds); the cut fonts' draws with the web's own SDL_ttf. QUENLY2_TEST_FILTER
// names the tests of each page.
#include <SDL_stdinc.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  SDL_setenv("QUENLY2_TEST_RENDERER", "opengles2", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(filter) = QUENLY2_TEST_FILTER;
  return RUN_ALL_TESTS();
}
