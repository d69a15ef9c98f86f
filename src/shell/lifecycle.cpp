// Start-up and shutdown of the game, in their fixed order.
#include "shell/lifecycle.h"

#include <SDL_image.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "draw/glow_layer.h"
#include "draw/text_overlay.h"
#include "platform/gamepads.h"
#include "platform/spawning.h"
#include "platform/termination.h"
#include "play/player.h"
#include "play/spawner.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "shell/window_icon.h"

namespace {

// Owned by the entry point, not by `game`: started last in start-up, joined first in shutdown.
// Never joinable where the frame loop steps the spawner instead.
std::thread spawnerThread;
bool audioOpened = false;

// Set by the spawner thread as its last act, so that the exit hook joins only a thread that ends.
std::atomic<bool> spawnerEnded{false};

// How long the exit hook waits for the spawner: several of its longest sleeps.
constexpr std::chrono::milliseconds spawnerExitWait{1000};

// Runs inside exit() when the process ends without shutDown: Xlib calls exit() from the middle of
// a frame when the X server goes away. A std::thread still joinable when the static destructors
// run would abort the process through std::terminate. The spawner is told to stop and joined once
// it has ended; if it does not end in time it is waiting for `blocksMutex`, which the exiting
// thread may hold and will never release, so it is detached and ends with the process instead.
void stopSpawnerAtExit() {
  if (!spawnerThread.joinable()) return;
  game.quitRequested = true;
  wakeSpawner();
  const auto deadline = std::chrono::steady_clock::now() + spawnerExitWait;
  while (!spawnerEnded && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (spawnerEnded) {
    spawnerThread.join();
  } else {
    spawnerThread.detach();
  }
}

// The name of the desktop entry without ".desktop": docks and task switchers find the entry, and so
// the icon and the name they show, by the window's class on X11 and by its app id on Wayland.
constexpr const char* desktopEntryId = "io.github.quenly2.Quenly2";

// Who the game is to the desktop. SDL reads these when it starts, so they are set before SDL_Init;
// a value the player has put into the environment stays as SDL's own rule is. The compositor keeps
// running for the game's small window: SDL would otherwise ask X11 compositors to stand aside,
// which turns shadows and transparency off on the whole desktop while the game runs.
void introduceToDesktop() {
  SDL_SetHint(SDL_HINT_APP_NAME, "Quenly 2");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Music");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", desktopEntryId, 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", desktopEntryId, 0);
}

// Hands the built-in icon to the window just made; SDL keeps its own copy, also for the window it
// makes anew when the renderer needs a different kind.
void giveWindowItsIcon() {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(windowIconPixels), windowIconSize, windowIconSize, 32,
      windowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(game.window, icon);
  SDL_FreeSurface(icon);
}

// SDL falls back to a windowless video driver when it can open no display (a terminal over ssh, a
// text console, a service). The game would then run where nobody can see or close it. Such a
// driver is kept only when somebody asked for one through SDL_VIDEODRIVER, as the tests do. Says
// so on standard error when the driver video runs on now is such a fallback; says nothing and
// returns false while video is not running.
bool refusedWindowlessDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  const bool windowless =
      std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!windowless || (asked != nullptr && asked[0] != '\0')) return false;
  std::fprintf(stderr,
               "quenly2: no display could be opened (tried X11 through DISPLAY and Wayland through "
               "WAYLAND_DISPLAY); start the game from a desktop session, or set DISPLAY\n");
  return true;
}

}  // namespace

void reportStartupFailure(std::FILE* out, const char* message) {
  std::fputs(message, out);
  std::fputs(SDL_GetError(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

bool startUp() {
  endOnTerminationRequests();
  seedRandom(static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))));
  introduceToDesktop();

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) < 0) {
    reportStartupFailure(stdout, "SDL Init failed: ");
  }
  // Decided here, before the sound device is asked for, whenever video is up: a machine without a
  // display seldom has sound either, and its errors would only bury the line that matters.
  if (refusedWindowlessDriver()) return false;
  if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 2048) < 0) {
    reportStartupFailure(stdout, "Error: ");
  } else {
    audioOpened = true;
  }
  if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
    reportStartupFailure(stdout, "Image init failed: ");
  }
  if (TTF_Init() != 0) {
    reportStartupFailure(stdout, "Font init failed");
  }

  // A missing or unreadable track is not reported: games are then played in silence.
  game.music = Mix_LoadMUS("quenly2.wav");

  game.window = SDL_CreateWindow("Quenly 2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 600,
                                 600, SDL_WINDOW_SHOWN);
  if (game.window == nullptr) {
    std::fprintf(stderr, "quenly2: cannot create the window: %s\n", SDL_GetError());
    return false;
  }
  // When SDL_Init failed for the sound's sake it shut video down again, and the window has just
  // started it anew on whatever driver it found: judged now, on the driver the window is on.
  if (refusedWindowlessDriver()) return false;
  giveWindowItsIcon();
  game.renderer = SDL_CreateRenderer(game.window, -1, 0);
  if (game.renderer == nullptr) {
    std::fprintf(stderr, "quenly2: cannot create the renderer: %s\n", SDL_GetError());
    return false;
  }

  createGlowLayer();
  game.player.update = updatePlayer;
  loadTextAssets();

  try {
    spawnerThread = startSpawning([] {
      spawnerLoop();
      spawnerEnded = true;
    });
    // Registered long after the static thread object was made, so exit() runs it before that
    // object's destructor. A spawner stepped by the frames leaves nothing to stop.
    if (spawnerThread.joinable()) runAtAbruptExit(stopSpawnerAtExit);
  } catch (const std::system_error& error) {
    // Without the spawner the game still runs and can be closed; it just has no blocks.
    std::fprintf(stderr, "quenly2: cannot start the block spawner: %s\n", error.what());
  }
  // Last, after the libraries the game cannot do without: a machine whose pads cannot be used
  // still plays by keyboard and mouse.
  startGamepads();
  return true;
}

void shutDown() {
  if (spawnerThread.joinable()) {
    spawnerThread.join();
  }
  // The fonts belong to the font library and must be closed while it is still up.
  closeFonts();
  TTF_Quit();
  Mix_Quit();
  Mix_FreeMusic(game.music);
  game.music = nullptr;
  if (audioOpened) {
    Mix_CloseAudio();
    audioOpened = false;
  }
  IMG_Quit();
  if (game.continueTexture != nullptr) SDL_DestroyTexture(game.continueTexture);
  game.continueTexture = nullptr;
  if (game.scoreLabelTexture != nullptr) SDL_DestroyTexture(game.scoreLabelTexture);
  game.scoreLabelTexture = nullptr;
  // The glow layer keeps a texture of the renderer: it goes first. The surface is the renderer's
  // no more than the window's, and is freed between the two.
  releaseGlowTextures();
  if (game.renderer != nullptr) SDL_DestroyRenderer(game.renderer);
  game.renderer = nullptr;
  freeGlowSurface();
  if (game.window != nullptr) SDL_DestroyWindow(game.window);
  game.window = nullptr;
  stopGamepads();
  SDL_Quit();
}

int runGame() {
  if (!startUp()) {
    shutDown();
    return 1;
  }
  // In a browser page the loop returns before its frames have run and the shutdown follows them.
  runFrameLoop(shutDown);
  return 0;
}
