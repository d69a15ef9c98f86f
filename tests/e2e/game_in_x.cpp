// The end-to-end fixture: X server and game per test, input through xdotool, artifacts on failure.
#include "game_in_x.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

bool showsPlay(const Picture& picture) {
  return picture.width > 0 &&
         countPixels(picture, {0, 0, picture.width, picture.height}, isBluish) > 0;
}

bool showsGameOver(const Picture& picture) {
  // The fading rings of the glow are drawn only in play; the text is white on black.
  return picture.width > 0 && !showsPlay(picture) &&
         countPixels(picture, {0, 0, picture.width, picture.height}, isHalfLit) == 0;
}

bool showsGameOverText(const Picture& picture) {
  return showsGameOver(picture) && countPixels(picture, kContinueBox, isLit) > 0 &&
         countPixels(picture, kScoreLabelBox, isLit) > 0 &&
         countPixels(picture, kGameOverScoreBox, isLit) > 0;
}

void expectGameOverScreen(const Picture& screen) {
  EXPECT_EQ(countPixelsOutside(screen, {kContinueBox, kScoreLabelBox, kGameOverScoreBox}, isLit), 0)
      << "lit pixels outside the three lines of the game-over screen";
  EXPECT_EQ(countPixels(screen, {0, 0, screen.width, screen.height}, isBluish), 0)
      << "blue on the game-over screen";
  EXPECT_GT(countPixels(screen, kContinueBox, isLit), 0) << "no \"Click to continue\"";
  EXPECT_GT(countPixels(screen, kScoreLabelBox, isLit), 0) << "no \"Your Score \"";
  EXPECT_GT(countPixels(screen, kGameOverScoreBox, isLit), 0) << "no score";
}

double slopeOf(const std::vector<std::pair<double, double>>& samples) {
  double meanT = 0.0;
  double meanV = 0.0;
  for (const auto& [t, v] : samples) {
    meanT += t;
    meanV += v;
  }
  meanT /= static_cast<double>(samples.size());
  meanV /= static_cast<double>(samples.size());
  double covariance = 0.0;
  double variance = 0.0;
  for (const auto& [t, v] : samples) {
    covariance += (t - meanT) * (v - meanV);
    variance += (t - meanT) * (t - meanT);
  }
  return variance > 0.0 ? covariance / variance : 0.0;
}

void GameInX::SetUp() {
  char pattern[] = "/tmp/quenly2-e2e-x-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  scratch_ = made;
  std::string error;
  ASSERT_TRUE(startXSession(x_, scratch_ + "/xvfb.log", error)) << error;
  if (gameLauncher().keepWindowStates) keepWindowStates(x_);
  if (gameLauncher().beforeGames) gameLauncher().beforeGames(x_.displayName);
}

void GameInX::TearDown() {
  killGame(game_);
  if (!game_.folder.empty()) runs_.push_back(game_);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // What an earlier failure of this test left is stale either way.
  const fs::path folder = fs::path(QUENLY2_BUILD_DIR) / "Testing" / "e2e-artifacts" / name;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  if (HasFailure()) {
    fs::create_directories(folder, ignored);
    if (last_.width > 0) savePng(last_, (folder / "last.png").string());
    for (const auto& [label, picture] : kept_)
      savePng(picture, (folder / (label + ".png")).string());
    for (size_t i = 0; i < runs_.size(); ++i) {
      const std::string prefix = "run" + std::to_string(i + 1) + "-";
      fs::copy_file(runs_[i].outPath, folder / (prefix + "stdout.txt"), ignored);
      fs::copy_file(runs_[i].errPath, folder / (prefix + "stderr.txt"), ignored);
    }
    fs::copy_file(scratch_ + "/xvfb.log", folder / "xvfb.log", ignored);
    std::cerr << "End-to-end artifacts (screenshots, logs) are in " << folder.string() << "\n";
  }
  for (const auto& run : runs_) removeFolder(run.folder);
  if (gameLauncher().afterGames) gameLauncher().afterGames();
  stopXSession(x_);
  removeFolder(scratch_);
}

namespace {

// Starts the game in `folder` after the window of a game that has just ended is gone, so that it
// is not taken for the new game's.
bool startIn(const XSession& x, GameProcess& game, const std::string& folder,
             const std::vector<std::pair<std::string, std::string>>& environment) {
  const double deadline = nowSeconds() + 2.0;
  while (!windowsTitled(x, "Quenly 2").empty() && nowSeconds() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (folder.empty() || !launchGame(game, folder, x.displayName, environment)) {
    ADD_FAILURE() << "could not start the game";
    return false;
  }
  return true;
}

}  // namespace

bool GameInX::start(const std::string& file, FileState state,
                    const std::vector<std::pair<std::string, std::string>>& environment) {
  again_ = [this, file, state, environment] { return launch(file, state, environment); };
  return startFrom(makeGameFolder(file, state), environment);
}

bool GameInX::startFrom(const std::string& folder,
                        const std::vector<std::pair<std::string, std::string>>& environment) {
  killGame(game_);
  if (!game_.folder.empty()) runs_.push_back(game_);
  game_ = GameProcess{};
  window_ = 0;
  return startIn(x_, game_, folder, environment);
}

bool GameInX::launchIn(const std::string& folder,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
  again_ = [this, folder, environment] { return launchIn(folder, environment); };
  return startFrom(folder, environment) && waitForWindow();
}

bool GameInX::launch(const std::string& file, FileState state,
                     const std::vector<std::pair<std::string, std::string>>& environment) {
  return start(file, state, environment) && waitForWindow();
}

bool GameInX::waitForWindow() {
  // SDL may replace its first window by one fit for OpenGL when it makes the renderer: the
  // window to use is the one that stays.
  WindowId seen = 0;
  double seenSince = 0.0;
  const double deadline = nowSeconds() + kStartPatienceSeconds;
  while (nowSeconds() < deadline && !waitForEnd(game_, 0.005)) {
    const auto windows = windowsTitled(x_, "Quenly 2");
    const WindowId now = windows.empty() ? 0 : windows.front();
    if (now != seen) {
      seen = now;
      seenSince = nowSeconds();
    } else if (now != 0 && nowSeconds() - seenSince >= 0.3) {
      window_ = now;
      // The pointer goes into the window at once, as a player's hand would: SDL ignores a click
      // that comes with the focus, so the focus must arrive well before the first click.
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

bool GameInX::refreshWindow() {
  WindowPlace place;
  if (window_ != 0 && windowPlace(x_, window_, place)) return true;
  const auto windows = windowsTitled(x_, "Quenly 2");
  if (windows.empty()) return false;
  window_ = windows.front();
  return true;
}

Picture GameInX::shot() {
  Picture picture;
  if (window_ == 0) return picture;
  if (grabWindow(x_, window_, picture) || (refreshWindow() && grabWindow(x_, window_, picture))) {
    last_ = picture;
  }
  return picture;
}

std::optional<Picture> GameInX::waitFor(const std::function<bool(const Picture&)>& condition,
                                        double seconds) {
  const double deadline = nowSeconds() + seconds;
  do {
    Picture picture = shot();
    if (picture.width > 0 && condition(picture)) return picture;
    // Leave the processor to the game: the machine may have only two cores.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (nowSeconds() < deadline);
  return std::nullopt;
}

std::optional<Picture> GameInX::startPlay() {
  if (!refreshWindow()) return std::nullopt;
  const std::string id = std::to_string(window_);
  if (!xdotool(x_, {"mousemove", "--window", id, "300", "300"})) return std::nullopt;
  // A press that comes within a moment of the focus is taken as the focusing click and dropped by
  // SDL; a player then simply clicks again. Each press is held longer than the one before: a busy
  // machine may keep the game from its next frame for a good part of a second.
  for (int attempt = 1; attempt <= 8; ++attempt) {
    if (!xdotool(x_, {"mousedown", "1"})) return std::nullopt;
    auto play = waitFor(showsPlay, 0.6 * attempt);
    xdotool(x_, {"mouseup", "1"});
    if (play) return play;
  }
  return std::nullopt;
}

bool GameInX::relaunch() {
  if (!again_) {
    ADD_FAILURE() << "the test has started no game that could be started again";
    return false;
  }
  const auto again = again_;
  if (!again()) return false;
  // Not all of its text: a test may have taken a font away.
  if (!waitFor(showsGameOver, kStartPatienceSeconds)) {
    ADD_FAILURE() << "the game started again did not show its game-over screen";
    return false;
  }
  return true;
}

bool GameInX::checkInAGame(const std::string& what, int games,
                           const std::function<InPlay(const Picture& play)>& check) {
  for (int game = 1; game <= games; ++game) {
    std::optional<Picture> play;
    // The first check may use the game under way; every later one needs a new game.
    if (game == 1) {
      const Picture now = shot();
      if (showsPlay(now))
        play = waitFor([](const Picture& p) { return findPlayer(p).has_value(); }, 1.0);
    }
    if (!play) {
      // A game that has ended shows its game-over screen at once; one that goes on, with the
      // square out of sight past an edge, might not end for a long time.
      if (!waitFor(showsGameOver, 1.0) && !relaunch()) return false;
      const auto first = startPlay();
      if (!first) {
        ADD_FAILURE() << "a left click did not start a game";
        return false;
      }
      // After a long first frame the blocks that came meanwhile fall together, and one may
      // cover the square and end the game at once.
      play =
          findPlayer(*first)
              ? first
              : waitFor(
                    [](const Picture& p) { return findPlayer(p).has_value() || showsGameOver(p); },
                    2.0);
      if (!play || !findPlayer(*play)) {
        keep("no-square-" + std::to_string(game), *first);
        std::cout << "no square in sight at the start of game " << game
                  << " (a block may cover it)\n";
      }
    }
    if (play && findPlayer(*play) && check(*play) == InPlay::Done) return true;
    std::cout << what << ": cut short in game " << game << " of at most " << games
              << (game < games ? "; trying again in a new game\n" : "\n");
  }
  ADD_FAILURE() << "could not check " << what << ": it was cut short in each of " << games
                << " games (each time for the reason given above)";
  return false;
}

std::optional<Picture> GameInX::steerIntoABlock(double seconds) {
  // Holds `key` until `there` holds for a picture, the square is out of sight or the game ends,
  // for at most a second. A long frame may overshoot: the next turn corrects it.
  const auto holdUntil = [&](char key, const std::function<bool(Point)>& there) {
    if (!pressKey(key)) return false;
    waitFor(
        [&](const Picture& p) {
          const auto at = findPlayer(p);
          return !at || there(*at) || showsGameOver(p);
        },
        1.0);
    return releaseKey(key);
  };
  int side = 0;  // the way the square last moved: out of sight, it is past that edge
  double seenAt = nowSeconds();
  int pictures = 0;
  int withSquare = 0;
  int moves = 0;
  const double deadline = nowSeconds() + seconds;
  while (nowSeconds() < deadline) {
    const Picture picture = shot();
    if (showsGameOver(picture)) return picture;
    ++pictures;
    const auto square = findPlayer(picture);
    if (!square) {
      // A block covering the square ends the game in the next frame; a square still missing a
      // moment later was carried out of sight by a long frame, and comes back.
      if (side != 0 && nowSeconds() - seenAt > 1.0) {
        ++moves;
        if (!holdUntil(side < 0 ? 'd' : 'a', [](Point) { return true; })) return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    ++withSquare;
    seenAt = nowSeconds();
    // Where to go: back toward the middle when far from it, so that overshoots stay in the field;
    // otherwise under the lowest block above the square and near its column, the next to come
    // down there.
    std::optional<Box> target;
    if (std::abs(square->x - 290) > 150) {
      target = Box{250, 0, 100, 0};
    } else {
      for (const Box& block : findBlocks(picture)) {
        const int away = std::abs(block.x + block.w / 2 - (square->x + 10));
        if (block.y + block.h <= square->y && away <= 100 && (!target || block.y > target->y)) {
          target = block;
        }
      }
    }
    const Box goal = target.value_or(Box{});
    const bool right = goal.x > square->x;
    if (!target || (square->x + 20 > goal.x + 2 && square->x < goal.x + goal.w - 2)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    ++moves;
    side = right ? 1 : -1;
    if (!holdUntil(right ? 'd' : 'a', [&](Point at) {
          return right ? at.x + 20 > goal.x + 2 : at.x < goal.x + goal.w - 2;
        })) {
      return std::nullopt;
    }
  }
  std::cout << "no block hit the square in " << seconds << " s: " << pictures << " pictures, "
            << withSquare << " with the square in sight, " << moves << " moves\n";
  return std::nullopt;
}

bool GameInX::pressKey(char key) {
  return xdotool(x_, {"keydown", std::string(1, key)});
}

bool GameInX::releaseKey(char key) {
  return xdotool(x_, {"keyup", std::string(1, key)});
}

void GameInX::closeAndExpectExit() {
  ASSERT_TRUE(refreshWindow()) << "the game's window is gone";
  const double before = processorSeconds(game_);
  ASSERT_TRUE(requestClose(x_, window_)) << "cannot ask the window to close";
  ASSERT_NO_FATAL_FAILURE(expectEndAfterRequest("the window was closed", before));
  expectExit(0);
}

void GameInX::expectEndAfterRequest(const std::string& request, double processorBefore,
                                    double allowance) {
  const double sent = nowSeconds();
  while (!waitForEnd(game_, 0.01)) {
    const double spent = processorSeconds(game_) - processorBefore;
    // A game that draws on after the request soon shows it: no need to wait for the patience.
    ASSERT_LE(spent, allowance) << "still running after " << spent << " s of processor time since "
                                << request << ", " << nowSeconds() - sent
                                << " s ago; ending may take " << allowance << " s of it";
    ASSERT_LT(nowSeconds() - sent, kEndPatienceSeconds)
        << "still running " << kEndPatienceSeconds << " s after " << request << ", having used "
        << spent << " s of processor time since";
  }
  const double spent = game_.processorSecondsAtEnd - processorBefore;
  std::cout << "the game ended " << game_.endSeconds - sent << " s after " << request << ", using "
            << spent << " s of processor time meanwhile\n";
  EXPECT_LE(spent, allowance) << "used " << spent << " s of processor time to end after " << request
                              << "; ending may take " << allowance << " s of it";
}

void GameInX::expectExit(int status) {
  ASSERT_TRUE(game_.ended) << "the game is still running";
  EXPECT_TRUE(game_.exited) << "the game was ended by " << howItEnded(game_);
  EXPECT_EQ(game_.status, status);
  EXPECT_EQ(readFile(game_.outPath), "") << "the game wrote to standard output";
}

void GameInX::keep(const std::string& name, const Picture& picture) {
  kept_.emplace_back(name, picture);
}

void GameInX::saveForDocs(const std::string& name, const Picture& picture) {
  const char* folder = std::getenv("QUENLY2_SAVE_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const std::string path = (fs::path(folder) / name).string();
  EXPECT_TRUE(savePng(picture, path)) << "could not save " << path;
}
