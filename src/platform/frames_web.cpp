// In a browser page the browser drives the frames: Emscripten's main loop calls one frame per
// display refresh on the page's main thread and gives control back to the browser in between.
#include <emscripten.h>

#include "platform/frames.h"
#include "shell/game_state.h"

namespace {

void (*runOneFrame)() = nullptr;
void (*runAfterLastFrame)() = nullptr;
// What the page was last told of the game-over screen: -1 before the first frame, then 0 during a
// game and 1 on the game-over screen.
int toldGameOver = -1;

// Tells the page, after the first frame and after each frame that started or ended a game,
// whether the game-over screen shows, as a "quenly2-game" event on its window with `detail.over`:
// the page keeps the screen awake during a game. The page learns it from here rather than from
// the game, which knows nothing of pages.
void tellPageOfGameOver() {
  const int over = game.gameOver ? 1 : 0;
  if (over == toldGameOver) return;
  toldGameOver = over;
  EM_ASM({ window.dispatchEvent(new CustomEvent('quenly2-game', {detail : {over : $0 != 0}})); },
         over);
}

// Called by the browser for each frame. The loop is cancelled after the frame in which the quit
// was seen, as the desktop's loop ends after it.
void browserFrame() {
  runOneFrame();
  tellPageOfGameOver();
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
  // on. One frame per display refresh (requestAnimationFrame, what a rate of 0 asks for): a page
  // shows at most one picture per refresh, and frames beyond that would only take the page's one
  // thread from the steps that make those pictures, from the keys and from the music. A page in
  // the background gets no refreshes and so no frames; the first frame back spans the time away.
  emscripten_set_main_loop(browserFrame, 0, 0);
  // Tells the page that the game runs: once main has returned, the page takes a game without
  // frames for one whose start-up failed, and shows what it wrote.
  EM_ASM(Module['quenly2FramesRunning'] = true;);
}
