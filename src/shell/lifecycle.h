// Start-up and shutdown of the game, in their fixed order, callable without main.
#pragma once

#include <cstdio>

// Writes one start-up failure line to `out`: the message, directly followed by SDL_GetError(),
// then a newline, and flushes. Start-up calls it with standard output.
void reportStartupFailure(std::FILE* out, const char* message);

// Start-up, on the main thread: makes the system's requests to end the program (SIGTERM and SIGINT;
// on Windows Ctrl+C, Ctrl+Break and closing the console) end the game like closing its window,
// seeds the random generator, tells SDL the game's name, its desktop entry and that the compositor
// is to stay on, starts SDL and its companion libraries (a line on standard output for each that
// fails, going on regardless), loads the music, makes the window with its built-in icon, the
// renderer, the glow layer and the text, and starts the spawner thread, with a hook that stops and
// joins it should the process end through exit() before shutDown (on Linux, where Xlib may do
// that), and last the gamepads, which steer and start games as the keys and the mouse button do
// (one line on standard error when they cannot be used). Returns false when no display could be opened (SDL fell back to a windowless driver nobody
// asked for) or the window or the renderer could not be made: the game could be neither seen nor
// closed, so the caller shuts down and exits with status 1.
bool startUp();

// Shutdown, on the main thread once the frame loop has returned: joins the spawner thread, then
// releases everything start-up made, in a fixed order. Safe after a start-up that failed part way.
void shutDown();

// The whole life of the program: startUp, runFrameLoop, shutDown. Returns the exit status. In a
// browser page it returns 0 as soon as the browser has the frames, and shutDown runs after them.
int runGame();
