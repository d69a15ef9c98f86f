// Abrupt ends of the real game: SIGTERM or the window's close box at any moment, from start-up to
// the frame in which a game ends, a storm of signals, and the X server going away under the game.
#include <signal.h>

#include <iostream>
#include <thread>

#include "reliability_fixture.h"

namespace {

enum class Moment {
  StartUp,         // SDL_Init has connected to the X server; no window yet
  FirstWindow,     // the first window has just appeared, perhaps before the renderer exists
  GameOverScreen,  // the opening screen, shown for a while
  Play,            // a quarter of a second into a game
  GameEnd,         // the first picture of the game-over screen after a game
};

const char* nameOf(Moment moment) {
  switch (moment) {
    case Moment::StartUp:
      return "StartUp";
    case Moment::FirstWindow:
      return "FirstWindow";
    case Moment::GameOverScreen:
      return "GameOverScreen";
    case Moment::Play:
      return "Play";
    case Moment::GameEnd:
      return "GameEnd";
  }
  return "?";
}

struct EndCase {
  Moment moment;
  bool bySignal;  // SIGTERM; otherwise the window manager's close request
};

class AbruptEnd : public Reliability, public ::testing::WithParamInterface<EndCase> {
 protected:
  // Brings a freshly started game to `moment`; false (with a failure) when it cannot.
  bool reach(Moment moment) {
    if (moment == Moment::StartUp || moment == Moment::FirstWindow) {
      if (!start("", FileState::Present, gameEnvironment())) return false;
      const double deadline = nowSeconds() + kStartPatienceSeconds;
      while (nowSeconds() < deadline && !waitForEnd(game_, 0.0)) {
        const bool there = moment == Moment::StartUp ? hasOpenedASocket(game_.pid)
                                                     : !windowsTitled(x_, "Quenly 2").empty();
        if (there) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      ADD_FAILURE() << "the game did not get to " << nameOf(moment);
      return false;
    }
    if (!launchGame()) return false;
    if (!waitFor(showsGameOverText, kStartPatienceSeconds)) {
      ADD_FAILURE() << "no game-over screen at start-up";
      return false;
    }
    if (moment == Moment::GameOverScreen) return true;
    if (moment == Moment::Play) {
      return checkInAGame("a quarter of a second into a game", 3, [&](const Picture&) {
        // Long enough for the spawner to be asleep between two blocks.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (showsPlay(shot())) return InPlay::Done;
        std::cout << "a block ended the game within a quarter of a second\n";
        return InPlay::CutShort;
      });
    }
    if (!startPlay()) {
      ADD_FAILURE() << "a left click did not start a game";
      return false;
    }
    // Act on the first picture that shows the end of the game.
    if (!steerIntoABlock(kHitPatienceSeconds)) {
      ADD_FAILURE() << "no block ended the game";
      return false;
    }
    return true;
  }
};

}  // namespace

TEST_P(AbruptEnd, EndsByItselfWithStatusZero) {
  const EndCase c = GetParam();
  ASSERT_TRUE(reach(c.moment));
  if (!c.bySignal) {
    ASSERT_TRUE(refreshWindow());
  }
  const double before = processorSeconds(game_);
  const double sent = nowSeconds();
  if (c.bySignal) {
    signalGame(game_, SIGTERM);
  } else {
    ASSERT_TRUE(requestClose(x_, window_));
  }
  // Before the frame loop runs, the rest of start-up comes first.
  const bool inStartUp = c.moment == Moment::StartUp || c.moment == Moment::FirstWindow;
  ASSERT_NO_FATAL_FAILURE(
      expectEndAfterRequest(c.bySignal ? "SIGTERM" : "the window was closed", before,
                            endAllowance() + (inStartUp ? startUpAllowance() : 0.0)));
  expectExit(0);
  EXPECT_TRUE(gameErrorLines(game_).empty()) << readFile(game_.errPath);
  std::cout << "[abrupt end] " << (c.bySignal ? "SIGTERM" : "close") << " at " << nameOf(c.moment)
            << ": exit " << game_.status << " after " << game_.endSeconds - sent << " s, "
            << processorSeconds(game_) - before << " s of processor time\n";
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AbruptEnd,
    ::testing::Values(EndCase{Moment::StartUp, true}, EndCase{Moment::FirstWindow, true},
                      EndCase{Moment::GameOverScreen, true}, EndCase{Moment::Play, true},
                      EndCase{Moment::GameEnd, true}, EndCase{Moment::GameOverScreen, false},
                      EndCase{Moment::Play, false}, EndCase{Moment::GameEnd, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) {
      return std::string(info.param.bySignal ? "Sigterm" : "Close") + "At" +
             nameOf(info.param.moment);
    });

TEST_F(Reliability, AStormOfSigtermsDuringPlayStillEndsWithStatusZero) {
  ASSERT_TRUE(launchGame());
  ASSERT_TRUE(startPlay());
  // One every millisecond until the process is gone: some arrive during shutdown, after SDL has
  // stopped, and while the process exits.
  const double before = processorSeconds(game_);
  const double sent = nowSeconds();
  int signals = 0;
  while (!waitForEnd(game_, 0.001) && nowSeconds() < sent + kEndPatienceSeconds) {
    signalGame(game_, SIGTERM);
    ++signals;
  }
  ASSERT_TRUE(game_.ended) << "still running " << kEndPatienceSeconds << " s later";
  const double spent = processorSeconds(game_) - before;
  EXPECT_LE(spent, endAllowance()) << "used " << spent << " s of processor time to end";
  expectExit(0);
  std::cout << "[abrupt end] " << signals << " SIGTERMs: exit " << game_.status << " after "
            << game_.endSeconds - sent << " s, " << spent << " s of processor time\n";
}

class LosingTheXServer : public Reliability, public ::testing::WithParamInterface<Moment> {};

TEST_P(LosingTheXServer, EndsTheGameByExitWithoutAnAbort) {
  ASSERT_TRUE(launchGame());
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds));
  if (GetParam() == Moment::Play) {
    ASSERT_TRUE(startPlay());
  }
  // The tests' own connection goes first, then the server. The exit hook then waits for the
  // spawner (asleep, at no cost of processor time) for at most a second.
  const double before = processorSeconds(game_);
  const double sent = nowSeconds();
  stopXSession(x_);
  ASSERT_NO_FATAL_FAILURE(expectEndAfterRequest("the X server went away", before, endAllowance()));
  const double took = game_.endSeconds - sent;
  EXPECT_TRUE(game_.exited) << "ended by " << howItEnded(game_) << ": " << readFile(game_.errPath);
  const std::string errors = readFile(game_.errPath);
  EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
  // Xlib ends the process itself when it loses the connection; the game keeps its status.
  std::cout << "[abrupt end] X server gone at " << nameOf(GetParam()) << ": " << howItEnded(game_)
            << " after " << took << " s; stderr: " << errors << "\n";
}

INSTANTIATE_TEST_SUITE_P(Moments, LosingTheXServer,
                         ::testing::Values(Moment::GameOverScreen, Moment::Play),
                         [](const ::testing::TestParamInfo<Moment>& info) {
                           return std::string(nameOf(info.param));
                         });
