// Termination requests in a browser page: there are none to catch. Closing the tab or leaving the
// page ends the game with the page, at once; no signal or exit() reaches it first.
#include "platform/termination.h"

void endOnTerminationRequests() {}

// A page has no signals to keep from the spawner.
std::thread startThreadDeafToTermination(std::function<void()> body) {
  return std::thread(std::move(body));
}

// The page's runtime is never shut down through exit(), so nothing runs there.
void runAtAbruptExit(void (*)()) {}
