// The Windows installer under Wine: a silent install into a folder of the test's, a Start-menu
// shortcut that starts the game in that folder, the game opening from there, and a silent
// uninstall that leaves nothing behind.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_in_x.h"
#include "windows_suite.h"

namespace fs = std::filesystem;

namespace {

// The folder as Windows programs under Wine see it: the Unix root is drive Z.
std::string windowsPath(const std::string& path) {
  std::string result = "Z:";
  for (char c : path) result += c == '/' ? '\\' : c;
  return result;
}

// Runs a Windows program under Wine and waits until it and everything it started have ended (an
// uninstaller hands over to a copy of itself and returns at once): until its Wine server ends. The
// server that the test's set-up started for Wine's services (see wine_main.cpp) outlasts its last
// process by a minute, so it is ended first.
int runUnderWine(const std::string& program, const std::string& arguments) {
  const std::string command = "wineserver -k >/dev/null 2>&1; wineserver -w; wine '" + program +
                              "' " + arguments +
                              " >/dev/null 2>&1; status=$?; wineserver -w; exit $status";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The working folder stored in a Windows shortcut (.lnk): after the header come the item list
// and the location block when their flags say so, then counted strings (name, relative path,
// working folder, ...) in the order of their flags. Empty when the file holds none.
std::string shortcutWorkingFolder(const std::string& bytes) {
  auto u16 = [&](size_t at) {
    return at + 2 <= bytes.size() ? static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                                          static_cast<uint8_t>(bytes[at + 1]) << 8)
                                  : 0u;
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 0x4c || u32(0) != 0x4c) return "";
  const uint32_t flags = u32(0x14);
  const bool unicode = (flags & 0x80) != 0;
  size_t at = 0x4c;
  if (flags & 0x01) at += 2 + u16(at);  // the item list
  if (flags & 0x02) at += u32(at);      // the location block
  for (uint32_t string : {0x04u, 0x08u, 0x10u}) {
    if ((flags & string) == 0) continue;
    const size_t count = u16(at);
    at += 2;
    std::string text;
    for (size_t i = 0; i < count && at < bytes.size(); ++i) {
      text += static_cast<char>(unicode ? u16(at) : static_cast<uint8_t>(bytes[at]));
      at += unicode ? 2 : 1;
    }
    // Some writers count the terminating NUL as well.
    while (!text.empty() && text.back() == '\0') text.pop_back();
    if (string == 0x10u) return text;
  }
  return "";
}

}  // namespace

TEST_F(GameInX, TheInstallerInstallsSilentlyTheGameStartsFromItsFolderAndTheUninstallerRemovesIt) {
  char pattern[] = "/tmp/quenly2-install-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  const std::string scratch = made;
  // Removed however the test ends.
  struct RemoveAtEnd {
    std::string folder;
    ~RemoveAtEnd() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } removeAtEnd{scratch};
  // No space in it: the installer takes /D= only unquoted, and Wine quotes an argument with one.
  const std::string folder = scratch + "/Quenly2";
  const fs::path menu = fs::path(windowsSuite().prefix) / "drive_c" / "ProgramData" / "Microsoft" /
                        "Windows" / "Start Menu" / "Programs" / "Quenly 2";

  ASSERT_EQ(runUnderWine(QUENLY2_WIN64_INSTALLER, "/S '/D=" + windowsPath(folder) + "'"), 0);
  for (const char* file : {"quenly2.exe", "SDL2.dll", "SDL2_ttf.dll", "SDL2_mixer.dll",
                           "SDL2_image.dll", "quenly2.wav", "MetalMania-Regular.ttf",
                           "DelaGothicOne-Regular.ttf", "README.txt", "Uninstall.exe"}) {
    EXPECT_TRUE(fs::exists(fs::path(folder) / file)) << file << " was not installed";
  }
  ASSERT_TRUE(fs::exists(menu / "Quenly 2.lnk")) << "no Start-menu shortcut";
  EXPECT_EQ(shortcutWorkingFolder(readFile((menu / "Quenly 2.lnk").string())), windowsPath(folder))
      << "the shortcut does not start the game in its folder";

  ASSERT_TRUE(launchIn(folder));
  const auto screen = waitFor(showsGameOverText, kStartPatienceSeconds);
  ASSERT_TRUE(screen) << "the installed game did not show its game-over screen";
  expectGameOverScreen(*screen);
  ASSERT_NO_FATAL_FAILURE(closeAndExpectExit());
  // The test's own records of the run, which the uninstaller rightly knows nothing of.
  for (const auto& file : {game_.outPath, game_.errPath, game_.audioPath}) fs::remove(file);

  EXPECT_EQ(runUnderWine(folder + "/Uninstall.exe", "/S"), 0);
  EXPECT_FALSE(fs::exists(folder)) << "the uninstaller left the install folder behind";
  EXPECT_FALSE(fs::exists(menu)) << "the uninstaller left the Start-menu folder behind";
}
