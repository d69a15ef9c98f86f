// The window as the desktop sees it: its class, its built-in icon, and no compositor bypass.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "game_in_x.h"

namespace {

// What xprop says about one property of the window, in the form `format` (e.g. "8s" or "32c").
std::string windowProperty(const XSession& x, WindowId window, const std::string& property,
                           const std::string& format = "") {
  std::string command = "DISPLAY=" + x.displayName + " xprop -notype -id " + std::to_string(window);
  if (!format.empty()) command += " -f " + property + " " + format;
  command += " " + property + " 2>&1";
  return commandOutput(command);
}

// The value of `key` in the [Desktop Entry] group of a desktop file; empty when absent.
std::string desktopEntryValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// The numbers of a "32c" property as xprop prints them: "NAME = 1, 2, 3".
std::vector<uint32_t> cardinals(const std::string& text) {
  std::vector<uint32_t> numbers;
  const auto equals = text.find('=');
  if (equals == std::string::npos) return numbers;
  std::istringstream in(text.substr(equals + 1));
  std::string item;
  while (std::getline(in, item, ',')) numbers.push_back(static_cast<uint32_t>(std::stoul(item)));
  return numbers;
}

}  // namespace

// Docks and task switchers match a window to its desktop entry by the window's class, which must
// be the entry's StartupWMClass and, for Wayland's app id, the entry's own name.
TEST_F(GameInX, TheWindowClassIsTheDesktopEntrysName) {
  const std::string entryName = "io.github.quenly2.Quenly2";
  const std::string entry =
      std::string(QUENLY2_SOURCE_DIR) + "/packaging/" + entryName + ".desktop";
  const std::string startupClass = desktopEntryValue(entry, "StartupWMClass");
  EXPECT_EQ(startupClass, entryName) << "StartupWMClass in " << entry;

  ASSERT_TRUE(launch());
  const std::string wmClass = windowProperty(x_, window_, "WM_CLASS");
  EXPECT_EQ(wmClass, "WM_CLASS = \"" + entryName + "\", \"" + entryName + "\"\n");
  closeAndExpectExit();
}

// The window's icon (_NET_WM_ICON) is the packaged 64 × 64 icon, pixel for pixel, although the
// game's folder holds no icon file.
TEST_F(GameInX, TheWindowCarriesTheGamesOwnIcon) {
  const std::string packaged =
      std::string(QUENLY2_BUILD_DIR) + "/icons/hicolor/64x64/apps/quenly2.png";
  SDL_Surface* loaded = IMG_Load(packaged.c_str());
  ASSERT_NE(loaded, nullptr) << packaged << ": " << SDL_GetError();
  SDL_Surface* expected = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  ASSERT_NE(expected, nullptr);

  ASSERT_TRUE(launch());
  const auto icon = cardinals(windowProperty(x_, window_, "_NET_WM_ICON", "32c"));
  ASSERT_GE(icon.size(), 2u) << "no _NET_WM_ICON on the window";
  EXPECT_EQ(icon[0], 64u);
  EXPECT_EQ(icon[1], 64u);
  ASSERT_EQ(icon.size(), 2u + 64u * 64u) << "one icon of 64 × 64 expected";
  int differing = 0;
  int opaque = 0;
  for (int row = 0; row < 64; ++row) {
    const auto* line = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(expected->pixels) + row * expected->pitch);
    for (int column = 0; column < 64; ++column) {
      const uint32_t got = icon[2 + row * 64 + column];
      if (got != line[column]) ++differing;
      if (got >> 24 == 255) ++opaque;
    }
  }
  SDL_FreeSurface(expected);
  EXPECT_EQ(differing, 0) << "pixels of the window's icon that differ from " << packaged;
  EXPECT_GT(opaque, 0) << "the icon is see-through";
  closeAndExpectExit();
}

// SDL asks X11 compositors to stand aside for its windows unless told not to; the game tells it
// not to. A player may still ask for the bypass through SDL's variable, which shows that the check
// sees the property when it is there.
TEST_F(GameInX, TheWindowDoesNotAskTheCompositorToStandAside) {
  ASSERT_TRUE(launch());
  const std::string bypass = windowProperty(x_, window_, "_NET_WM_BYPASS_COMPOSITOR", "32c");
  EXPECT_EQ(bypass.find(" = "), std::string::npos) << bypass;
  closeAndExpectExit();

  ASSERT_TRUE(launch("", FileState::Present, {{"SDL_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR", "1"}}));
  EXPECT_EQ(windowProperty(x_, window_, "_NET_WM_BYPASS_COMPOSITOR", "32c"),
            "_NET_WM_BYPASS_COMPOSITOR = 1\n");
  closeAndExpectExit();
}
