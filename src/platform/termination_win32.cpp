// Termination requests on Windows: Ctrl+C, Ctrl+Break and closing the console window.
#include <windows.h>

#include "platform/termination.h"
#include "shell/game_state.h"

namespace {

// Windows runs console control handlers on a thread of their own. Ctrl+C and Ctrl+Break are
// answered at once. Closing the console ends the process as soon as the handler returns, so for
// that one the handler never returns: the main thread finishes the frame, shuts down, joins the
// spawner and returns 0 from main, which ends the process with that status. (Windows gives a
// handler about five seconds before it ends the process itself, far more than a frame takes.)
BOOL WINAPI requestQuitOnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      game.quitRequested.store(true);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      game.quitRequested.store(true);
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void endOnTerminationRequests() {
  SetConsoleCtrlHandler(requestQuitOnConsoleEvent, TRUE);
}

// Console events never reach the game's own threads, so there is nothing to keep from this one.
std::thread startThreadDeafToTermination(std::function<void()> body) {
  return std::thread(std::move(body));
}

// No library ends a Windows game through exit() behind its back.
void runAtAbruptExit(void (*)()) {}
