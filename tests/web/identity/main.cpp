// Entry point of the glow's identity test built for the browser: it draws on WebGL, through SDL's
// opengles2 renderer, the one the web game gets.
#include <SDL_stdinc.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  SDL_setenv("QUENLY2_TEST_RENDERER", "opengles2", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
