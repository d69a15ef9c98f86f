// The fixture of every end-to-end test: own X server, the game, a player's hands, saved evidence.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_process.h"
#include "picture.h"
#include "x_session.h"

// During play the player's square and its glow are on screen (only a very long frame can carry
// them out of sight past an edge), and so are the blocks with their fading rings; the game-over
// screen has nothing but white text on black.
bool showsPlay(const Picture& picture);
bool showsGameOver(const Picture& picture);
// The game-over screen with all three lines of text drawn.
bool showsGameOverText(const Picture& picture);

// Checks a picture of the game-over screen: lit pixels only inside the rectangles of its three
// lines, each of which has some, and no blue anywhere.
void expectGameOverScreen(const Picture& screen);

// The least-squares slope of value over time of (seconds, value) samples: a speed that
// frame-by-frame jitter averages out of.
double slopeOf(const std::vector<std::pair<double, double>>& samples);

// How a check made during a game went: to its end (its own expectations say whether it passed), or
// cut short by what a falling block may do at any moment of play: end the game, or cover the
// square. A long frame may also carry the square out of sight past an edge.
enum class InPlay { Done, CutShort };

// The processor time the start of the game may cost, up to its first frames; under Wine that
// includes Wine's own start in the game's process.
inline constexpr double kStartProcessorSeconds = 3.0;

// How long a test waits for a game it has started to show its window, and then its first screen:
// far more than an idle machine needs (a second natively, a few under Wine, which starts its own
// server and services too), for one kept busy by other work, where Wine's start has taken fifteen
// seconds. A wait ends as soon as the game shows what is waited for: only a broken game waits
// this long.
inline constexpr double kStartPatienceSeconds = 60.0;

// How long a test steers the square under the blocks (see steerIntoABlock) before it gives up on
// one hitting it: a few seconds are enough where frames come often; under Wine on a busy machine,
// with a few frames a second, steering often misses, and a hit may take a good many blocks.
inline constexpr double kHitPatienceSeconds = 60.0;

// How long a test waits for the game to end at all after a request: far more than a loaded
// machine needs to let Wine and the X server do their part, so that only a game that does not end
// by itself (one that ignores the request, or whose spawner never wakes) runs into it.
inline constexpr double kEndPatienceSeconds = 20.0;

// Every test gets an Xvfb server of its own and starts the game in it (once or more). When a check
// fails, TearDown saves the last screenshot, the pictures kept with `keep`, the game's standard
// output and error and Xvfb's log under Testing/e2e-artifacts/<test> in the build folder, and says
// so in the test's output.
class GameInX : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the game from a fresh folder (with `file` put into `state`), without waiting.
  bool start(const std::string& file = "", FileState state = FileState::Present,
             const std::vector<std::pair<std::string, std::string>>& environment = {});

  // Starts the game like `start` and waits for its window.
  bool launch(const std::string& file = "", FileState state = FileState::Present,
              const std::vector<std::pair<std::string, std::string>>& environment = {});

  // Starts the game found in `folder`, with that folder as working directory, and waits for its
  // window. The folder is the test's: it is removed when the test ends.
  bool launchIn(const std::string& folder,
                const std::vector<std::pair<std::string, std::string>>& environment = {});

  // Waits for the started game's window to appear and stay, and moves the pointer into it.
  bool waitForWindow();

  // Makes sure `window_` is the game's window that exists now.
  bool refreshWindow();

  // A screenshot of the game's window; an empty picture once the window is gone.
  Picture shot();

  // Takes screenshots until one satisfies `condition`, for at most `seconds`.
  std::optional<Picture> waitFor(const std::function<bool(const Picture&)>& condition,
                                 double seconds);

  // Moves the pointer into the window and holds the left button down until play shows, as a
  // player's click does; returns the first picture of play.
  std::optional<Picture> startPlay();

  // Runs `check` on a game in play, from a picture with the square in sight: the game under way
  // when it shows the square, otherwise a new one, from its first picture of play (or the first
  // with the square). A falling block may end a game, or cover the square, in
  // the middle of any check of play; when `check` says it was cut short so, it runs again in a new
  // game, started by a click on the game-over screen or, when the game goes on without the square
  // in sight, by starting the program again. `check` says why it was cut short; this says that it
  // tries again, and fails after `games` games cut short, saying that `what` could not be checked.
  // True once `check` has run to its end.
  bool checkInAGame(const std::string& what, int games,
                    const std::function<InPlay(const Picture& play)>& check);

  // Steers the square under the falling blocks until one hits it and ends the game, for at most
  // `seconds`; returns the first picture of the game-over screen. (Left alone, the square is hit
  // only when a block happens to fall in its column, which may take long.)
  std::optional<Picture> steerIntoABlock(double seconds);

  // Holds a key down or lets it go; the pointer is in the window, so the window has the focus.
  bool pressKey(char key);
  bool releaseKey(char key);

  // Closes the window as a window manager does; expects the game to end by itself (see
  // expectEndAfterRequest), with status 0 and nothing on standard output.
  void closeAndExpectExit();

  // Expects the game, asked to end by `request` (its window closed, a signal) when it had used
  // `processorBefore` seconds of processor time, to end within kEndPatienceSeconds, spending at
  // most `allowance` seconds of processor time on it. The processor time is the game's own clock:
  // it stays the same however long a busy machine keeps the game, Wine or the X server waiting,
  // while a game that goes on drawing frames after the request soon spends the allowance. A fatal
  // failure when it does not end.
  void expectEndAfterRequest(const std::string& request, double processorBefore,
                             double allowance = gameLauncher().endProcessorSeconds);

  // Expects the game to have ended by exit with `status`, with nothing on standard output.
  void expectExit(int status);

  // Keeps a picture to be saved with the logs if the test fails.
  void keep(const std::string& name, const Picture& picture);

  // Saves a picture for the documentation when QUENLY2_SAVE_SCREENSHOTS names a folder.
  void saveForDocs(const std::string& name, const Picture& picture);

  XSession x_;
  GameProcess game_;
  WindowId window_ = 0;

 private:
  // Starts the game found in `folder`, after ending one that still runs.
  bool startFrom(const std::string& folder,
                 const std::vector<std::pair<std::string, std::string>>& environment);

  // Starts the program once more as it was last started, and waits for its game-over screen.
  bool relaunch();

  std::string scratch_;          // Xvfb's log and such, for this test
  std::function<bool()> again_;  // starts the game as it was last started
  std::vector<GameProcess> runs_;
  std::vector<std::pair<std::string, Picture>> kept_;
  Picture last_;
};
