// The frame loop: timing, the event drain, and the choice between a play frame and a game-over frame.
#pragma once

#include <cstdint>

// Seconds between two performance-counter reads: the tick difference times 1000 (both wrapping
// in unsigned 64 bits), divided by the frequency, then times 0.001.
double computeFrameSeconds(uint64_t prevCounter, uint64_t nowCounter, uint64_t frequency);

// Called once by the entry point after start-up; runs frames until the window has been closed,
// then wakes the spawner so it sees the quit at once, then calls `afterLastFrame` when given (the
// entry point's shutdown). The platform drives the frames (platform/frames.h): on the desktop all
// of this happens before runFrameLoop returns; in a browser page it returns at once and the
// browser runs the frames and then `afterLastFrame`.
void runFrameLoop(void (*afterLastFrame)() = nullptr);

// One pass of the loop: time the frame, drain events, clear to black, run a play or a game-over
// frame according to one read of `gameOver`, present.
void runFrame();

// The work of one frame of play: glow, score, player, blocks, difficulty, glow cleared.
void runPlayFrame();

// The work of one game-over frame: the three lines of text, and a new game if the left button is
// down.
void runGameOverFrame();
