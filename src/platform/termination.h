// How the operating system's requests to end the game reach it; the build links one implementation.
#pragma once

#include <functional>
#include <thread>

// Called first in start-up, on the main thread: from then on the system's requests to end the
// program (termination signals on Linux; Ctrl+C, Ctrl+Break and closing the console on Windows)
// set game.quitRequested, so that the frame under way is finished and the game ends with status 0
// as when its window is closed. A write to a connection whose other end has gone (the X server's)
// fails as an error instead of ending the program by a signal, so that losing the display always
// ends the game the same way.
void endOnTerminationRequests();

// Called by startSpawning to make the spawner thread, which runs `body`: the thread is made so that
// termination requests are left to the main thread, which is the one that reads the flag they
// set. Throws std::system_error as std::thread does.
std::thread startThreadDeafToTermination(std::function<void()> body);

// Called by start-up once the spawner runs: `hook` is to run when the process ends through exit()
// before shutdown, as Xlib makes it do when the display goes away. Where no library ends the
// process that way, nothing is registered.
void runAtAbruptExit(void (*hook)());
