// Abrupt ends of the whole game in one process: exit() from the middle of a frame, termination
// signals before, during and after the frame loop, a quit in the frame that ends a game, and a
// write to a connection whose other end has gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "play/blocks.h"
#include "play/game_cycle.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "shell/lifecycle.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

size_t blockCount() {
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  return game.blocks.size();
}

// Polls until the spawner has appended a block; the game is then in play with the spawner busy.
bool waitForABlock() {
  const auto deadline = Clock::now() + 5s;
  while (blockCount() == 0) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Where the main thread is when something calls exit() with the spawner still running, as Xlib
// does when the X server goes away.
enum class ExitMoment { GameOverScreen, Play, PlayHoldingTheBlocksLock };

// Starts the game headless, brings it to `moment` and calls exit(7) there. Runs in a child.
void exitAt(ExitMoment moment) {
  if (!startUp()) std::_Exit(90);
  if (moment != ExitMoment::GameOverScreen) {
    startGame();
    if (!waitForABlock()) std::_Exit(91);
  }
  if (moment == ExitMoment::PlayHoldingTheBlocksLock) {
    // As in a sweep: the spawner finishes its wait meanwhile and then blocks on the lock, which
    // this thread will never release.
    game.blocksMutex.lock();
    std::this_thread::sleep_for(300ms);
  }
  std::exit(7);
}

TEST(AbruptEnd, ExitWithTheSpawnerRunningEndsWithThatStatusAndNeverHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (ExitMoment moment :
       {ExitMoment::GameOverScreen, ExitMoment::Play, ExitMoment::PlayHoldingTheBlocksLock}) {
    SCOPED_TRACE(static_cast<int>(moment));
    const auto start = Clock::now();
    // Without the exit hook the spawner's thread object is destroyed joinable: std::terminate
    // prints "terminate called without an active exception" and aborts.
    EXPECT_EXIT(exitAt(moment), ::testing::ExitedWithCode(7), "^$");
    EXPECT_LT(Clock::now() - start, 5s);
  }
}

// A termination signal at start-up, then the whole life of the game, then more signals once SDL
// has stopped: the process still ends with status 0.
void signalsAroundAWholeRun() {
  if (!startUp()) std::_Exit(90);
  raise(SIGTERM);
  if (!game.quitRequested) std::_Exit(92);  // the signal took effect at once, as a close would
  runFrameLoop();                           // returns before its first frame
  shutDown();
  // SDL has put back the default action by now, which would kill the process.
  raise(SIGTERM);
  raise(SIGINT);
  std::exit(0);
}

TEST(AbruptEnd, TerminationSignalsBeforeDuringAndAfterTheLoopEndWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(signalsAroundAWholeRun(), ::testing::ExitedWithCode(0), "^$");
}

// Whether the thread `task` of this process blocks `signal`, from its status in /proc.
bool blocks(const std::string& task, int signal) {
  std::ifstream status("/proc/self/task/" + task + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1) & 1u) != 0;
    }
  }
  return false;
}

// A write to a connection whose other end has gone, as the game's to an X server that went away:
// it must fail as an error, for Xlib to notice and end the game by exit(), not end the game by
// SIGPIPE on the spot. The run's exit status says what the write did.
[[noreturn]] void writeToALostConnectionDuringARun() {
  if (!startUp()) std::_Exit(90);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::_Exit(91);
  close(ends[1]);
  const char byte = 0;
  const bool failedAsAnError = write(ends[0], &byte, 1) == -1 && errno == EPIPE;
  close(ends[0]);
  game.quitRequested = true;
  runFrameLoop();
  shutDown();
  std::exit(failedAsAnError ? 0 : 1);
}

TEST(AbruptEnd, AWriteToALostConnectionFailsInsteadOfEndingTheGame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(writeToALostConnectionDuringARun(), ::testing::ExitedWithCode(0), "");
}

TEST(AbruptEnd, TerminationSignalsAreLeftToTheMainThread) {
  ASSERT_TRUE(startUp());
  const std::string mainThread = std::to_string(getpid());
  EXPECT_FALSE(blocks(mainThread, SIGTERM));
  EXPECT_FALSE(blocks(mainThread, SIGINT));
  int others = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string task = entry.path().filename();
    if (task == mainThread) continue;
    ++others;
    EXPECT_TRUE(blocks(task, SIGTERM)) << "thread " << task;
    EXPECT_TRUE(blocks(task, SIGINT)) << "thread " << task;
  }
  EXPECT_GE(others, 1) << "the spawner thread runs";
  game.quitRequested = true;
  runFrameLoop();
  shutDown();
}

TEST(AbruptEnd, QuitInTheFrameThatEndsAGameStillJoinsWithinOneInterval) {
  ASSERT_TRUE(startUp());
  startGame();
  ASSERT_TRUE(waitForABlock());
  {
    // The oldest block has hit the player: this frame's sweep ends the game.
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    game.blocks.front().hit = true;
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();
  runFrameLoop();
  EXPECT_TRUE(game.gameOver) << "the frame that saw the quit ended the game";
  const auto joinStart = Clock::now();
  shutDown();
  // The spawner may be in the wait after the block it appended just before the quit.
  EXPECT_LT(Clock::now() - joinStart, 100ms + 400ms) << "the join waited longer than one interval";
}

}  // namespace
