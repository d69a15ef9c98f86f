// The fixture of the reliability tests: the game in its build's environment, from any folder.
#include "reliability_fixture.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

Environment Reliability::gameEnvironment() {
  Environment environment;
  const std::string items = QUENLY2_GAME_ENVIRONMENT;
  size_t start = 0;
  while (start < items.size()) {
    size_t end = items.find('|', start);
    if (end == std::string::npos) end = items.size();
    const std::string item = items.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals != std::string::npos) {
      environment.emplace_back(item.substr(0, equals), item.substr(equals + 1));
    }
    start = end + 1;
  }
  return environment;
}

bool Reliability::launchGame() {
  return launch("", FileState::Present, gameEnvironment());
}

bool Reliability::launchFrom(const std::string& folder, const Environment& environment) {
  killGame(game_);
  window_ = 0;
  if (!::launchGame(game_, folder, x_.displayName, environment)) {
    ADD_FAILURE() << "could not start the game";
    return false;
  }
  return waitForWindow(10.0);
}

bool Reliability::waitForWindow(double seconds) {
  // SDL may replace its first window by one fit for OpenGL when it makes the renderer: the window
  // to use is the one that stays.
  WindowId seen = 0;
  double seenSince = 0.0;
  const double deadline = nowSeconds() + seconds;
  while (nowSeconds() < deadline && !waitForEnd(game_, 0.005)) {
    const auto windows = windowsTitled(x_, "Quenly 2");
    const WindowId now = windows.empty() ? 0 : windows.front();
    if (now != seen) {
      seen = now;
      seenSince = nowSeconds();
    } else if (now != 0 && nowSeconds() - seenSince >= 0.3) {
      window_ = now;
      if (xdotool(x_, {"mousemove", "--window", std::to_string(window_), "300", "300"}))
        return true;
      seen = 0;
    }
  }
  ADD_FAILURE() << "no window titled \"Quenly 2\" appeared and stayed; the game "
                << (game_.ended ? "ended with status " + std::to_string(game_.status)
                                : std::string("kept running"))
                << "; its standard error:\n"
                << readFile(game_.errPath);
  return false;
}

double Reliability::closeAndExpectCleanExit() {
  EXPECT_TRUE(refreshWindow() && requestClose(x_, window_)) << "cannot ask the window to close";
  const double sent = nowSeconds();
  EXPECT_TRUE(waitForEnd(game_, 10.0)) << "still running 10 s after the window was closed";
  const double took = game_.endSeconds - sent;
  EXPECT_LT(took, endAllowance()) << "took " << took << " s to end after the window was closed";
  expectExit(0);
  return took;
}

double Reliability::endAllowance() {
  return 0.1 + QUENLY2_TEARDOWN_SECONDS;
}

namespace {

std::vector<std::string> socketsOf(const std::string& process) {
  std::vector<std::string> sockets;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + process + "/fd", error)) {
    std::error_code ignored;
    const std::string target = fs::read_symlink(entry.path(), ignored).string();
    if (target.rfind("socket:", 0) == 0) sockets.push_back(target);
  }
  return sockets;
}

}  // namespace

bool hasOpenedASocket(pid_t pid) {
  // Until it has become the game, the child is a copy of this process with this process's sockets.
  const std::string process = std::to_string(pid);
  std::error_code error;
  if (fs::read_symlink("/proc/" + process + "/exe", error).filename() != "quenly2") return false;
  const std::vector<std::string> inherited = socketsOf("self");
  for (const std::string& socket : socketsOf(process)) {
    if (std::find(inherited.begin(), inherited.end(), socket) == inherited.end()) return true;
  }
  return false;
}
