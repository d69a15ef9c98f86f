// The block spawner on a thread of its own: the desktop games, and the web game built with threads.
#include <utility>

#include "platform/spawning.h"
#include "platform/termination.h"

std::thread startSpawning(std::function<void()> threadBody) {
  return startThreadDeafToTermination(std::move(threadBody));
}

// The thread keeps its own time; the frames have nothing to give it.
void stepSpawning() {}
