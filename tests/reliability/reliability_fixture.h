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

  // Closes the window as a window manager does and expects the game to end by itself, spending at
  // most endAllowance() of processor time on it, with status 0 and nothing on standard output.
  void closeAndExpectCleanExit();

  // The processor time the game may spend on ending once asked to (see GameLauncher):
  // more under a sanitizer, whose checks make every step dearer and which looks for leaks at the
  // end.
  static double endAllowance();

  // What the rest of start-up may cost on top, when the request comes before the frame loop.
  static double startUpAllowance();
};

// Whether the process has opened a socket yet: its connection to the X server, made inside
// SDL_Init, well into start-up but before the window exists.
bool hasOpenedASocket(pid_t pid);
