// The fixture of the reliability tests: the end-to-end fixture, with every game started in the
// environment its build needs, also from folders that a test has prepared by hand.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "game_in_x.h"

using Environment = std::vector<std::pair<std::string, std::string>>;

class Reliability : public GameInX {
 protected:
  // What the game is started with in this build: nothing in a plain build; under AddressSanitizer
  // a preload that keeps libraries loaded; under ThreadSanitizer the software renderer.
  static Environment gameEnvironment();

  // Starts the game from a fresh folder of its files and waits for its window.
  bool launchGame();

  // Closes the window as a window manager does and expects the game to end within endAllowance()
  // with status 0 and nothing on standard output. Returns the seconds it took.
  double closeAndExpectCleanExit();

  // Seconds from a quit to the end of the process that the game may take at most: one spawn
  // interval for the join, and the teardown of the libraries, slower under a sanitizer.
  static double endAllowance();
};

// Whether the process has opened a socket yet: its connection to the X server, made inside
// SDL_Init, well into start-up but before the window exists.
bool hasOpenedASocket(pid_t pid);
