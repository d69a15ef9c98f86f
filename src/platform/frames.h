// Who drives the game's frames: the desktop's own loop, or the browser calling one frame at a
// time; the build links one implementation.
#pragma once

// Called once by runFrameLoop after start-up. Calls `frame` again and again, testing
// game.quitRequested before every call, the first included; once it is set, calls `afterLastFrame`
// once. The desktop does all of this before driveFrames returns. A browser page must give control
// back to the browser between frames, so there driveFrames returns at once and the browser calls
// one frame per display refresh, and `afterLastFrame` runs after the last of them.
void driveFrames(void (*frame)(), void (*afterLastFrame)());
