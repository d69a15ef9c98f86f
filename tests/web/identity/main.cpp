// Entry point of the glow's identity test built for the browser: it draws on WebGL, through SDL's
// opengles2 renderer, the one the web game gets. Only the comparison on the game's own window
// runs: the fallback test's software renderer would want the canvas that WebGL already holds.
#include <SDL_stdinc.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  SDL_setenv("QUENLY2_TEST_RENDERER", "opengles2", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(filter) = "GlowIdentity.*";
  return RUN_ALL_TESTS();
}
