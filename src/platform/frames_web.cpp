// In a browser page the browser drives the frames: Emscripten's main loop calls one frame at a
// time on the page's main thread and gives control back to the browser in between.
#include <emscripten.h>

#include "platform/frames.h"
#include "shell/game_state.h"

namespace {

void (*runOneFrame)() = nullptr;
void (*runAfterLastFrame)() = nullptr;

// Called by the browser for each frame. The loop is cancelled after the frame in which the quit
// was seen, as the desktop's loop ends after it.
void browserFrame() {
  runOneFrame();
  if (game.quitRequested) {
    emscripten_cancel_main_loop();
    runAfterLastFrame();
  }
}

}  // namespace

void driveFrames(void (*frame)(), void (*afterLastFrame)()) {
  if (game.quitRequested) {
    afterLastFrame();
    return;
  }
  runOneFrame = frame;
  runAfterLastFrame = afterLastFrame;
  // Returns at once (no simulated endless loop), so the entry point returns and the page lives
  // on. The game sets no frame cap: the next frame is queued as a task of its own as soon as this
  // one has finished (setImmediate timing), not at the next display refresh as
  // requestAnimationFrame would pace it.
  emscripten_set_main_loop(browserFrame, 0, 0);
  emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}
