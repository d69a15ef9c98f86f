// Termination requests on Linux: SIGTERM and SIGINT, and the exit() that Xlib calls when the
// X server goes away (SIGPIPE ignored, so that it is always Xlib that ends the game then).
#include <signal.h>

#include <cstdlib>

#include "platform/termination.h"
#include "shell/game_state.h"

namespace {

// SDL would end the game on these signals too, but only between SDL_Init and SDL_Quit; this
// handler also covers the moments before and after, so the exit status is 0 whenever the signal
// comes. A store to a lock-free atomic is all a signal handler may safely do here.
extern "C" void requestQuitOnSignal(int) {
  game.quitRequested.store(true);
}

}  // namespace

void endOnTerminationRequests() {
  struct sigaction action {};
  action.sa_handler = requestQuitOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // When the X server goes away, the game's next write to its connection may come before Xlib has
  // read the end of it; with SIGPIPE's default the kernel would end the game by that signal right
  // there. Ignored, the write fails, Xlib's error handler sees the lost display and ends the game
  // by exit(), the same way whatever it was doing.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// The new thread blocks both signals, so that they reach the main thread. (Under ThreadSanitizer a
// signal taken by a thread asleep in a wait is held until that thread wakes, which nothing would
// then make the spawner do.) A new thread inherits the mask in force when it is made.
std::thread startThreadDeafToTermination(std::function<void()> body) {
  sigset_t terminationSignals;
  sigset_t callerMask;
  sigemptyset(&terminationSignals);
  sigaddset(&terminationSignals, SIGTERM);
  sigaddset(&terminationSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &terminationSignals, &callerMask);
  std::thread thread;
  try {
    thread = std::thread(std::move(body));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
  return thread;
}

void runAtAbruptExit(void (*hook)()) {
  std::atexit(hook);
}
