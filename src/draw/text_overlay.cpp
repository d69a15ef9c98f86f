// The text the game shows: the running score during play and the three lines of the game-over
// screen.
#include "draw/text_overlay.h"

#include <cstdio>
#include <string>

#include "shell/game_state.h"

namespace {

// Solid-mode glyphs come out opaque even with alpha 0 here; only the background is transparent.
constexpr SDL_Color textColour{255, 255, 255, 0};

const SDL_Rect playScoreRect{10, -10, 70, 100};
const SDL_Rect continueRect{10, 100, 600, 100};
const SDL_Rect scoreLabelRect{10, 200, 600, 100};
const SDL_Rect gameOverScoreRect{10, 300, 300, 100};

// A font that cannot be opened costs the game its text, not its play: one line on standard error
// now, and silence afterwards, since every later use is skipped on the empty handle.
TTF_Font* openFont(const char* fileName, int pointSize) {
  TTF_Font* font = TTF_OpenFont(fileName, pointSize);
  if (font == nullptr) {
    std::fprintf(stderr, "quenly2: cannot open the font %s, playing on without its text: %s\n",
                 fileName, SDL_GetError());
  }
  return font;
}

// The label textures are all that is kept; their surfaces are freed at once.
SDL_Texture* makeLabel(const char* text) {
  if (game.labelFont == nullptr) return nullptr;
  SDL_Surface* surface = TTF_RenderText_Solid(game.labelFont, text, textColour);
  if (surface == nullptr) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(game.renderer, surface);
  SDL_FreeSurface(surface);
  return texture;
}

// The score rendered for one draw: made at the start of the call, released at its end.
struct ScoreText {
  SDL_Surface* surface = nullptr;
  SDL_Texture* texture = nullptr;
};

// Both stay empty when the score font could not be opened.
ScoreText makeScoreText() {
  ScoreText score;
  if (game.scoreFont == nullptr) return score;
  const std::string text = std::to_string(game.score);
  score.surface = TTF_RenderText_Solid(game.scoreFont, text.c_str(), textColour);
  if (score.surface != nullptr) {
    score.texture = SDL_CreateTextureFromSurface(game.renderer, score.surface);
  }
  return score;
}

void copyIfMade(SDL_Texture* texture, const SDL_Rect& rect) {
  if (texture != nullptr) SDL_RenderCopy(game.renderer, texture, nullptr, &rect);
}

// Texture first: it was made from the surface.
void release(ScoreText& score) {
  if (score.texture != nullptr) SDL_DestroyTexture(score.texture);
  if (score.surface != nullptr) SDL_FreeSurface(score.surface);
  score = ScoreText{};
}

}  // namespace

void loadTextAssets() {
  game.labelFont = openFont("MetalMania-Regular.ttf", 24);
  game.scoreFont = openFont("DelaGothicOne-Regular.ttf", 12);
  game.continueTexture = makeLabel("Click to continue");
  game.scoreLabelTexture = makeLabel("Your Score ");
}

void drawScore() {
  ScoreText score = makeScoreText();
  copyIfMade(score.texture, playScoreRect);
  release(score);
}

void drawGameOverScreen() {
  ScoreText score = makeScoreText();
  copyIfMade(game.continueTexture, continueRect);
  copyIfMade(game.scoreLabelTexture, scoreLabelRect);
  copyIfMade(score.texture, gameOverScoreRect);
  release(score);
}

void closeFonts() {
  if (game.labelFont != nullptr) TTF_CloseFont(game.labelFont);
  game.labelFont = nullptr;
  if (game.scoreFont != nullptr) TTF_CloseFont(game.scoreFont);
  game.scoreFont = nullptr;
}
