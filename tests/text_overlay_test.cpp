// The text overlay: the score during play, the game-over screen, and fonts that cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "draw/glow_layer.h"
#include "draw/text_overlay.h"
#include "play/blocks.h"
#include "play/game_cycle.h"
#include "play/player.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "support/headless.h"

namespace {

namespace fs = std::filesystem;

constexpr SDL_Rect playScore{10, -10, 70, 100};
constexpr SDL_Rect continueLine{10, 100, 600, 100};
constexpr SDL_Rect scoreLabelLine{10, 200, 600, 100};
constexpr SDL_Rect gameOverScore{10, 300, 300, 100};

constexpr uint32_t black = 0x000000;
constexpr uint32_t white = 0xFFFFFF;

uint32_t rgb(uint32_t pixel) {
  return pixel >> 8;
}

bool inside(const SDL_Rect& rect, int x, int y) {
  return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// The part of a screen that lies in `rect`, clipped to the window.
std::vector<uint32_t> region(const std::vector<uint32_t>& screen, const SDL_Rect& rect) {
  std::vector<uint32_t> part;
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, 600); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, 600); ++x) {
      part.push_back(rgb(screen[y * 600 + x]));
    }
  }
  return part;
}

struct LitSpan {
  int count = 0;
  int left = INT_MAX;
  int right = INT_MIN;
};

LitSpan litIn(const std::vector<uint32_t>& screen, const SDL_Rect& rect) {
  LitSpan span;
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, 600); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, 600); ++x) {
      if (rgb(screen[y * 600 + x]) == black) continue;
      ++span.count;
      span.left = std::min(span.left, x);
      span.right = std::max(span.right, x);
    }
  }
  return span;
}

class TextOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    openHeadlessScreen();
    ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
  }
  void TearDown() override {
    releaseTextAssets();
    TTF_Quit();
    closeHeadlessScreen();
  }

  // What shutdown does with the text assets.
  static void releaseTextAssets() {
    closeFonts();
    if (game.continueTexture != nullptr) SDL_DestroyTexture(game.continueTexture);
    if (game.scoreLabelTexture != nullptr) SDL_DestroyTexture(game.scoreLabelTexture);
    game.continueTexture = nullptr;
    game.scoreLabelTexture = nullptr;
  }

  // The fonts are placed beside the game in the build folder, the tests' working directory.
  static void loadFromBuildFolder() {
    loadTextAssets();
    ASSERT_NE(game.labelFont, nullptr);
    ASSERT_NE(game.scoreFont, nullptr);
  }

  static void clearScreen() {
    SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
    SDL_RenderClear(game.renderer);
  }

  // A screen with just `text` in `font`, white, stretched to `rect`: what the game should show.
  static std::vector<uint32_t> expectedText(TTF_Font* font, const std::string& text,
                                            const SDL_Rect& rect) {
    clearScreen();
    SDL_Surface* surface = TTF_RenderText_Solid(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    SDL_Texture* texture = SDL_CreateTextureFromSurface(game.renderer, surface);
    SDL_RenderCopy(game.renderer, texture, nullptr, &rect);
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(surface);
    std::vector<uint32_t> screen = readScreen();
    clearScreen();
    return screen;
  }

  static std::vector<uint32_t> drawnScore(int32_t score) {
    game.score = score;
    clearScreen();
    drawScore();
    return readScreen();
  }

  static std::vector<uint32_t> drawnGameOverScreen(int32_t score) {
    game.score = score;
    clearScreen();
    drawGameOverScreen();
    return readScreen();
  }
};

TEST_F(TextOverlay, ScoreIsItsDecimalTextStretchedToTheTopLeftCorner) {
  loadFromBuildFolder();
  const struct {
    int32_t score;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {123456, "123456"}, {INT32_MIN, "-2147483648"}};
  std::vector<std::vector<uint32_t>> pictures;
  for (const auto& c : cases) {
    const std::vector<uint32_t> screen = drawnScore(c.score);
    EXPECT_TRUE(screen == expectedText(game.scoreFont, c.text, playScore)) << c.text;
    for (int i = 0; i < 600 * 600; ++i) {
      const uint32_t pixel = rgb(screen[i]);
      ASSERT_TRUE(pixel == black || (pixel == white && inside(playScore, i % 600, i / 600)))
          << c.text << " at (" << i % 600 << ", " << i / 600 << ")";
    }
    for (const auto& other : pictures) {
      EXPECT_FALSE(region(screen, playScore) == region(other, playScore)) << c.text;
    }
    pictures.push_back(screen);
  }
}

TEST_F(TextOverlay, ShortAndLongScoresFillTheSameRectangle) {
  loadFromBuildFolder();
  for (int32_t score : {7, 123456}) {
    const struct {
      std::vector<uint32_t> screen;
      SDL_Rect rect;
    } draws[] = {{drawnScore(score), playScore}, {drawnGameOverScreen(score), gameOverScore}};
    for (const auto& draw : draws) {
      const LitSpan lit = litIn(draw.screen, draw.rect);
      const int margin = draw.rect.w / 5;
      ASSERT_GT(lit.count, 0) << score;
      EXPECT_LT(lit.left, draw.rect.x + margin) << score << ", width " << draw.rect.w;
      EXPECT_GE(lit.right, draw.rect.x + draw.rect.w - margin)
          << score << ", width " << draw.rect.w;
    }
  }
}

TEST_F(TextOverlay, GameOverScreenHasItsThreeLinesInTheirRectanglesAndNothingElse) {
  loadFromBuildFolder();
  const std::vector<uint32_t> screen = drawnGameOverScreen(123456);
  for (int i = 0; i < 600 * 600; ++i) {
    const int x = i % 600;
    const int y = i / 600;
    const uint32_t pixel = rgb(screen[i]);
    const bool inLine =
        inside(continueLine, x, y) || inside(scoreLabelLine, x, y) || inside(gameOverScore, x, y);
    ASSERT_TRUE(pixel == black || (pixel == white && inLine)) << "(" << x << ", " << y << ")";
  }
  const struct {
    SDL_Rect rect;
    TTF_Font* font;
    const char* text;
  } lines[] = {{continueLine, game.labelFont, "Click to continue"},
               {scoreLabelLine, game.labelFont, "Your Score "},
               {gameOverScore, game.scoreFont, "123456"}};
  for (const auto& line : lines) {
    EXPECT_GT(litIn(screen, line.rect).count, 0) << line.text;
    EXPECT_TRUE(region(screen, line.rect) ==
                region(expectedText(line.font, line.text, line.rect), line.rect))
        << line.text;
  }
  // The trailing blank of "Your Score " takes up room at the right end of its line.
  EXPECT_LT(litIn(screen, scoreLabelLine).right, litIn(screen, continueLine).right - 10);
}

TEST_F(TextOverlay, GameOverScreenShowsZeroFirstAndThenTheCountOfTheLastGame) {
  loadFromBuildFolder();
  game.player.update = updatePlayer;
  // The frame's picture is read before the expected one is drawn over it.
  auto scoreLineShows = [](const char* text) {
    const std::vector<uint32_t> shown = region(readScreen(), gameOverScore);
    return shown == region(expectedText(game.scoreFont, text, gameOverScore), gameOverScore);
  };
  runFrame();  // the first frame, a game-over frame
  EXPECT_TRUE(scoreLineShows("0"));

  startGame();
  for (int i = 0; i < 3; ++i) runFrame();
  {
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    endGame();
  }
  runFrame();  // a game-over frame again
  EXPECT_TRUE(scoreLineShows("3"));
}

TEST_F(TextOverlay, PlayFrameStacksTheScoreOverTheGlowAndTheSquaresOverBoth) {
  loadFromBuildFolder();
  game.player = Entity{20.0f, 20.0f, 20, 20, updatePlayer, false, false};
  game.blocks.push_back(Entity{50.0f, 50.0f, 20, 20, updateBlock, false, false});
  game.score = 888888;
  game.frameSeconds = 0.0;  // nothing moves, so the squares stay where the rings are centred

  const std::vector<uint32_t> text = expectedText(game.scoreFont, "888888", playScore);
  drawGlowLayer();
  const std::vector<uint32_t> glow = readScreen();
  clearGlowLayer();
  clearScreen();

  game.gameOver = false;
  runPlayFrame();
  const std::vector<uint32_t> screen = readScreen();
  const SDL_Rect playerSquare{20, 20, 20, 20};
  const SDL_Rect blockSquare{50, 50, 20, 20};
  int textOverGlow = 0;
  for (int i = 0; i < 600 * 600; ++i) {
    const int x = i % 600;
    const int y = i / 600;
    uint32_t expected = rgb(glow[i]);
    if (rgb(text[i]) == white) {
      expected = white;
      if (rgb(glow[i]) != black) ++textOverGlow;
    }
    if (inside(playerSquare, x, y)) expected = 0x0000FF;
    if (inside(blockSquare, x, y)) expected = white;
    ASSERT_EQ(rgb(screen[i]), expected) << "(" << x << ", " << y << ")";
  }
  EXPECT_GT(textOverGlow, 0) << "the layout puts some of the score over the rings";
}

TEST_F(TextOverlay, FontsThatCannotBeOpenedCostOnlyTheirText) {
  enum class File { missing, empty, garbage, real };
  const struct {
    File label;
    File score;
    bool labelsShown;
    bool scoreShown;
  } cases[] = {
      {File::missing, File::missing, false, false},
      {File::empty, File::empty, false, false},
      {File::garbage, File::real, false, true},
      {File::real, File::garbage, true, false},
  };
  const fs::path buildFolder = fs::current_path();
  const char* labelFile = "MetalMania-Regular.ttf";
  const char* scoreFile = "DelaGothicOne-Regular.ttf";
  auto place = [&](const fs::path& folder, const char* name, File kind) {
    if (kind == File::missing) return;
    if (kind == File::real) {
      fs::create_symlink(buildFolder / name, folder / name);
      return;
    }
    std::ofstream out(folder / name, std::ios::binary);
    if (kind == File::garbage) out << std::string(4096, '\x5A');
  };

  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index));
    const fs::path folder =
        fs::temp_directory_path() /
        ("quenly2-fonts-" + std::to_string(getpid()) + "-" + std::to_string(index++));
    fs::remove_all(folder);
    fs::create_directories(folder);
    place(folder, labelFile, c.label);
    place(folder, scoreFile, c.score);
    fs::current_path(folder);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loadTextAssets();
    clearScreen();
    drawGameOverScreen();
    const std::vector<uint32_t> gameOver = readScreen();
    clearScreen();
    drawScore();
    const std::vector<uint32_t> play = readScreen();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    releaseTextAssets();
    fs::current_path(buildFolder);
    fs::remove_all(folder);

    EXPECT_EQ(out, "");
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(err.substr(start, end - start));
    }
    EXPECT_EQ(err.empty() || err.back() == '\n', true) << err;
    std::vector<const char*> failed;
    if (!c.labelsShown) failed.push_back(labelFile);
    if (!c.scoreShown) failed.push_back(scoreFile);
    ASSERT_EQ(lines.size(), failed.size()) << err;
    for (size_t i = 0; i < failed.size(); ++i) {
      EXPECT_NE(lines[i].find(failed[i]), std::string::npos) << lines[i];
    }

    EXPECT_EQ(litIn(gameOver, continueLine).count > 0, c.labelsShown);
    EXPECT_EQ(litIn(gameOver, scoreLabelLine).count > 0, c.labelsShown);
    EXPECT_EQ(litIn(gameOver, gameOverScore).count > 0, c.scoreShown);
    EXPECT_EQ(litIn(play, SDL_Rect{0, 0, 600, 600}).count > 0, c.scoreShown);
  }
}

TEST_F(TextOverlay, ClosingTheFontsEmptiesTheirHandlesAndMayBeRepeated) {
  loadFromBuildFolder();
  closeFonts();
  EXPECT_EQ(game.labelFont, nullptr);
  EXPECT_EQ(game.scoreFont, nullptr);
  closeFonts();
  // The label textures outlive the fonts they were made with.
  const std::vector<uint32_t> screen = drawnGameOverScreen(5);
  EXPECT_GT(litIn(screen, continueLine).count, 0);
  EXPECT_EQ(litIn(screen, gameOverScore).count, 0);
}

}  // namespace
