// Start-up failure lines, and the game run as a whole process: output, exit status, signals.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include "shell/game_state.h"
#include "shell/lifecycle.h"
#include "support/fake_input.h"
#include "support/process.h"

namespace {

std::string reportToString(const char* message, const char* error) {
  SDL_SetError("%s", error);
  std::FILE* file = std::tmpfile();
  reportStartupFailure(file, message);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

TEST(StartupFailureLine, MessageIsFollowedDirectlyBySdlsErrorAndANewline) {
  struct Case {
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {"SDL Init failed: ", "SDL Init failed: no video\n"},
      {"Error: ", "Error: no video\n"},
      {"Image init failed: ", "Image init failed: no video\n"},
      {"Font init failed", "Font init failedno video\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(reportToString(c.message, "no video"), c.expected);
}

// The whole life of the game in this process: start-up, a game-over frame whose held button starts
// a game, frames of play (whose key questions end the run), and the quit. Once runGame has
// returned nothing of SDL or its companions is left running: a run that skipped the shutdown would
// still end with status 0, so only this shows it.
TEST(GameRun, ReturnsZeroWithEverythingShutDownAfterFramesOfPlay) {
  holdLeftButton(true);
  requestQuitAfterKeyQuestions(200);
  EXPECT_EQ(runGame(), 0);
  EXPECT_EQ(SDL_WasInit(0), 0u);
  EXPECT_EQ(TTF_WasInit(), 0);
  EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "the sound device is closed";
}

ProcessOptions headlessRun() {
  ProcessOptions options;
  options.environment = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  options.workingDirectory = QUENLY2_BUILD_DIR;
  return options;
}

// Lets the game run for a moment, then sends it a signal, as a terminal or a service manager would.
std::function<void(int)> signalAfter(int signal, int milliseconds) {
  return [signal, milliseconds](int pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    kill(pid, signal);
  };
}

TEST(GameProcess, SigtermAndSigintEndTheGameWithStatusZeroAndNoOutput) {
  for (int signal : {SIGTERM, SIGINT}) {
    ProcessOptions options = headlessRun();
    options.whileRunning = signalAfter(signal, 700);
    const ProcessResult result = runProcess(QUENLY2_BINARY, options);
    EXPECT_TRUE(result.exited) << "signal " << signal << "; stderr: " << result.err;
    EXPECT_EQ(result.status, 0) << "signal " << signal;
    EXPECT_EQ(result.out, "") << "signal " << signal;
  }
}

TEST(GameProcess, ArgumentsChangeNothing) {
  ProcessOptions options = headlessRun();
  options.arguments = {"--help", "-x", "whatever"};
  options.whileRunning = signalAfter(SIGTERM, 500);
  const ProcessResult result = runProcess(QUENLY2_BINARY, options);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
}

TEST(GameProcess, UnknownVideoDriverPrintsTheInitLineAndExitsPromptly) {
  ProcessOptions options = headlessRun();
  options.environment[0].second = "no-such-driver";
  options.timeout = std::chrono::milliseconds(10000);
  const ProcessResult result = runProcess(QUENLY2_BINARY, options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.rfind("SDL Init failed: ", 0), 0u) << result.out;
  EXPECT_GT(result.out.size(), std::string("SDL Init failed: \n").size()) << "SDL's reason follows";
  EXPECT_NE(result.err.find("window"), std::string::npos) << result.err;
  EXPECT_LT(result.seconds, 5.0);
}

// Where there is no display at all (a terminal over ssh, a text console), SDL falls back to a
// windowless driver; the game must say so and end rather than run on where nobody sees it. When the
// sound cannot start either, SDL_Init fails as a whole and shuts video down again; the window then
// starts video by itself, and it is that driver which must be judged. The start-up lines on
// standard output stay the ones the failed libraries print, in their order.
TEST(GameProcess, NoDisplayIsReportedOnStandardErrorAndEndsTheGame) {
  struct Case {
    const char* audioDriver;
    std::vector<std::string> outPrefixes;  // the standard-output lines, each by its start
  };
  const Case cases[] = {
      {"dummy", {}},
      {"no-such-driver", {"SDL Init failed: ", "Error: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SDL_AUDIODRIVER=") + c.audioDriver);
    ProcessOptions options;
    options.unset = {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"};
    options.environment = {{"SDL_AUDIODRIVER", c.audioDriver}};
    options.workingDirectory = QUENLY2_BUILD_DIR;
    options.timeout = std::chrono::milliseconds(10000);
    const ProcessResult result = runProcess(QUENLY2_BINARY, options);
    ASSERT_FALSE(result.timedOut) << "the game ran on with no display; stderr: " << result.err;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    std::vector<std::string> outLines;
    for (std::size_t start = 0; start < result.out.size();) {
      const std::size_t end = result.out.find('\n', start);
      outLines.push_back(result.out.substr(start, end - start));
      start = end == std::string::npos ? result.out.size() : end + 1;
    }
    ASSERT_EQ(outLines.size(), c.outPrefixes.size()) << result.out;
    for (std::size_t i = 0; i < outLines.size(); ++i) {
      EXPECT_EQ(outLines[i].rfind(c.outPrefixes[i], 0), 0u) << result.out;
    }
    const std::string line = "quenly2: no display could be opened";
    const std::size_t at = result.err.find(line);
    ASSERT_NE(at, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(line, at + 1), std::string::npos) << "said once: " << result.err;
    EXPECT_NE(result.err.find("set DISPLAY", at), std::string::npos) << result.err;
    // It ends in a fraction of a second; the margin is for a loaded machine.
    EXPECT_LT(result.seconds, 5.0);
  }
}

// A windowless driver asked for by name is what the caller wants, as the tests' "dummy" is: the
// game runs on it and ends normally.
TEST(GameProcess, WindowlessDriverAskedForByNameKeepsWorking) {
  ProcessOptions options = headlessRun();
  options.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  options.whileRunning = signalAfter(SIGTERM, 700);
  const ProcessResult result = runProcess(QUENLY2_BINARY, options);
  EXPECT_TRUE(result.exited) << "stderr: " << result.err;
  EXPECT_EQ(result.status, 0) << "stderr: " << result.err;
  EXPECT_EQ(result.err.find("no display"), std::string::npos) << result.err;
}

}  // namespace
