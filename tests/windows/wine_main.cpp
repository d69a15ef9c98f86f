// Entry point of the Windows suite: the end-to-end tests, run on the Windows zip under Wine.
//
// Before the tests, the zip is unpacked into a temporary folder, every game folder is a copy of
// it, and the game runs as `wine quenly2.exe`. Each test process gets its own Wine prefix, linked
// from the one that the suite's set-up test made: Wine's files are shared, its registry is the
// process's own, and its Wine server ends with the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "game_process.h"
#include "windows_suite.h"

namespace fs = std::filesystem;

namespace {

bool run(const std::string& command) {
  if (std::system(command.c_str()) == 0) return true;
  std::cerr << "failed: " << command << "\n";
  return false;
}

}  // namespace

const WindowsSuite& windowsSuite() {
  static WindowsSuite suite;
  return suite;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  auto& suite = const_cast<WindowsSuite&>(windowsSuite());
  for (const char* file : {QUENLY2_WIN64_ZIP, QUENLY2_WIN64_INSTALLER}) {
    if (!fs::exists(file)) {
      std::cerr << file << " is missing: build the Windows downloads first "
                << "(scripts/build-win64.sh, then cpack in its folder; ./test does both)\n";
      return 1;
    }
  }
  char pattern[] = "/tmp/quenly2-wine-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  suite.scratch = made;
  suite.unpacked = suite.scratch + "/game";
  // The prefix's copy lies beside the one it is linked from: hard links cannot cross from the
  // build folder's file system to another, such as a /tmp in memory.
  const std::string runs = std::string(QUENLY2_WINE_PREFIX) + "-runs";
  fs::create_directories(runs);
  std::string prefixPattern = runs + "/XXXXXX";
  const char* prefixFolder = mkdtemp(prefixPattern.data());
  if (prefixFolder == nullptr) return 1;
  suite.prefix = std::string(prefixFolder) + "/prefix";
  const bool ready =
      run("mkdir -p " + shellWord(suite.unpacked) + " && cd " + shellWord(suite.unpacked) + " && " +
          shellWord(CMAKE_COMMAND) + " -E tar xf " + shellWord(QUENLY2_WIN64_ZIP)) &&
      // Hard links for Wine's own files; copies of the registry, which Wine rewrites.
      run("cp -al " + shellWord(QUENLY2_WINE_PREFIX) + " " + shellWord(suite.prefix) + " && cd " +
          shellWord(suite.prefix) + " && for f in *.reg; do cp --remove-destination " +
          shellWord(QUENLY2_WINE_PREFIX) + "/\"$f\" \"$f\"; done");

  GameLauncher& launcher = gameLauncher();
  launcher.program = "quenly2.exe";
  launcher.runner = {"wine"};
  launcher.filesFrom = suite.unpacked;
  launcher.keepWindowStates = true;
  // Under Wine a frame of play, drawn through Wine's Direct3D on a software renderer, is dearer,
  // and so is the end of a process. Wine's Direct3D also draws on a thread of its own, a few
  // frames behind the game, and the two wait for each other partly by spinning, which a busy
  // machine draws out: ends during play have taken up to 1.3 s of processor time there.
  launcher.endProcessorSeconds = 4.0;
  launcher.environment = {
      {"WINEPREFIX", suite.prefix}, {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
  for (const auto& [name, value] : launcher.environment) setenv(name.c_str(), value.c_str(), 1);
  // Wine's own services (services, rpcss, plugplay and the winedevice processes of its device
  // drivers, with explorer, which draws Wine's desktop) are started by the first Wine process of a
  // Wine server and keep that process's standard streams. Started by a game, they write into the
  // game's standard error, which the tests read for the game's own lines, and may do so at any
  // moment, also while Wine stops them once the game has ended: a fault of one of theirs then
  // reads as the game's. So each test starts them itself, on its display, with streams nobody
  // reads, on a Wine server that keeps them until the test ends: it is ended then, and otherwise
  // ends itself a minute after the last Wine process, longer than a test waits between two games.
  // (Explorer still ends with each game and comes back with the next.)
  launcher.beforeGames = [](const std::string& displayName) {
    run("wineserver -p60; DISPLAY=" + shellWord(displayName) +
        " wine cmd /c exit </dev/null >/dev/null 2>&1");
  };
  launcher.afterGames = [] {
    run("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; true");
  };

  const int result = ready ? RUN_ALL_TESTS() : 1;
  run("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; true");
  std::error_code ignored;
  fs::remove_all(suite.scratch, ignored);
  fs::remove_all(prefixFolder, ignored);
  return result;
}
