// Entry point of the suite that plays the Linux folder inside the root of another Debian release:
// a system the game was not built on, with none of SDL's packages, as another distribution has it.
//
// Before the tests, the folder's archive is unpacked into a temporary folder, every game folder is
// a copy of it, and the game runs as `in_root.sh ROOT quenly2`. The release comes from
// QUENLY2_ROOT_RELEASE; its root is the one scripts/debian-roots.sh made. Where none can be made
// (a user who is not root, a container that keeps even root from making a mount namespace) and
// none was, the suite is skipped, saying why; where one could have been, its absence fails it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "game_process.h"

namespace fs = std::filesystem;

namespace {

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

struct SkipWithoutRoot : ::testing::Environment {
  std::string why;
  void SetUp() override { GTEST_SKIP() << why; }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  const char* release = std::getenv("QUENLY2_ROOT_RELEASE");
  if (release == nullptr || *release == '\0') {
    std::cerr << "QUENLY2_ROOT_RELEASE names no Debian release\n";
    return 1;
  }
  const std::string root = trimmed(commandOutput("bash " + shellWord(QUENLY2_DEBIAN_ROOTS) +
                                                 " path " + shellWord(release)));
  if (root.empty()) {
    const std::string cannot =
        trimmed(commandOutput("bash " + shellWord(QUENLY2_DEBIAN_ROOTS) + " can"));
    const std::string why = std::string("no root of ") + release +
                            " was made: scripts/debian-roots.sh make " + release + " makes it" +
                            (cannot.empty() ? " (./test does)" : ", but not here: " + cannot);
    if (cannot.empty()) {
      std::cerr << why << "\n";
      return 1;
    }
    auto* skip = new SkipWithoutRoot;
    skip->why = why;
    ::testing::AddGlobalTestEnvironment(skip);
    return RUN_ALL_TESTS();
  }
  if (!fs::exists(QUENLY2_LINUX_ARCHIVE)) {
    std::cerr << QUENLY2_LINUX_ARCHIVE << " is missing: build the Linux folder first "
              << "(scripts/build-linux.sh, then cpack -G TGZ in its folder; ./test does both)\n";
    return 1;
  }
  char pattern[] = "/tmp/quenly2-root-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const std::string scratch = made;
  const std::string command = "cd " + shellWord(scratch) + " && tar xzf " +
                              shellWord(QUENLY2_LINUX_ARCHIVE);
  if (std::system(command.c_str()) != 0) {
    std::cerr << "failed: " << command << "\n";
    return 1;
  }
  GameLauncher& launcher = gameLauncher();
  launcher.program = "quenly2";
  launcher.runner = {QUENLY2_IN_ROOT, root};
  launcher.filesFrom = scratch + "/" + QUENLY2_LINUX_FOLDER;
  // The tests' own session may point at folders the root does not have.
  launcher.environment = {{"XDG_RUNTIME_DIR", ""}};

  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return result;
}
