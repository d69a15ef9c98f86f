// The fixture of the reliability tests: the game in its build's environment, from any folder.
#include "reliability_fixture.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

// Splits the build's string at each '|' and each item at its first '=', so "A=x=y|B=" gives {A,
// "x=y"} and {B, ""}. Items without '=' are dropped, and a value cannot contain '|'.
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
    // After the last item this is size() + 1, which ends the loop.
    start = end + 1;
  }
  return environment;
}

bool Reliability::launchGame() {
  return launch("", FileState::Present, gameEnvironment());
}

void Reliability::closeAndExpectCleanExit() {
  ASSERT_TRUE(refreshWindow()) << "the game's window is gone";
  // Read before the request, so that only the time spent on ending counts against the allowance.
  const double before = processorSeconds(game_);
  ASSERT_TRUE(requestClose(x_, window_)) << "cannot ask the window to close";
  // A fatal failure inside a helper only leaves that helper; the wrapper stops here too, before
  // the exit status is looked at.
  ASSERT_NO_FATAL_FAILURE(expectEndAfterRequest("the window was closed", before, endAllowance()));
  expectExit(0);
}

double Reliability::endAllowance() {
  return QUENLY2_END_PROCESSOR_SECONDS;
}

double Reliability::startUpAllowance() {
  return QUENLY2_START_PROCESSOR_SECONDS;
}

namespace {

// Targets read "socket:[inode]", so equal strings from two processes mean the same socket. A
// descriptor folder that cannot be opened gives an empty list.
std::vector<std::string> socketsOf(const std::string& process) {
  std::vector<std::string> sockets;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + process + "/fd", error)) {
    std::error_code ignored;
    // A descriptor closed since the listing gives an empty target, which is passed over.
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
  // Sockets inherited from this process can stay open in the game, so only one not held here
  // counts.
  const std::vector<std::string> inherited = socketsOf("self");
  for (const std::string& socket : socketsOf(process)) {
    if (std::find(inherited.begin(), inherited.end(), socket) == inherited.end()) return true;
  }
  return false;
}
