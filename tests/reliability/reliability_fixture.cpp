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
