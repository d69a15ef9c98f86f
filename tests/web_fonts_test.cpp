// The web game's cut fonts: every text the game draws with them comes out in the same pixels as
// with the whole fonts, and the cut of Metal Mania no longer names itself so.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kWholeFolder = std::string(QUENLY2_SOURCE_DIR) + "/assets/fonts/";

struct FontPair {
  const char* name;
  std::string whole;
  std::string cut;
  int pointSize;  // as src/draw/text_overlay.cpp opens it
  std::vector<std::string> texts;
};

// What the game draws: the two labels in Metal Mania at 24 points, the score in Dela Gothic One at
// 12, every digit alone and in the numbers a score is made of.
const std::vector<FontPair>& pairs() {
  static const std::vector<FontPair> all{
      {"labels",
       kWholeFolder + "MetalMania-Regular.ttf",
       QUENLY2_WEB_LABEL_FONT,
       24,
       {"Click to continue", "Your Score "}},
      {"score",
       kWholeFolder + "DelaGothicOne-Regular.ttf",
       QUENLY2_WEB_SCORE_FONT,
       12,
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0123456789", "9876543210", "10", "47",
        "111", "2024", "86419"}},
  };
  return all;
}

// A solid render's size and palette indices, row by row without the pitch's padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

Picture render(TTF_Font* font, const std::string& text) {
  Picture picture;
  SDL_Surface* surface = TTF_RenderText_Solid(font, text.c_str(), SDL_Color{255, 255, 255, 0});
  if (surface == nullptr) return picture;
  picture.width = surface->w;
  picture.height = surface->h;
  const auto* rows = static_cast<const uint8_t*>(surface->pixels);
  for (int y = 0; y < surface->h; ++y) {
    picture.pixels.insert(picture.pixels.end(), rows + y * surface->pitch,
                          rows + y * surface->pitch + surface->w);
  }
  SDL_FreeSurface(surface);
  return picture;
}

class WebFonts : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TTF_Init(), 0) << SDL_GetError(); }
  void TearDown() override { TTF_Quit(); }
};

TEST_F(WebFonts, DrawEveryTextOfTheGameToTheWholeFontsPixels) {
  for (const FontPair& pair : pairs()) {
    SCOPED_TRACE(pair.name);
    TTF_Font* whole = TTF_OpenFont(pair.whole.c_str(), pair.pointSize);
    TTF_Font* cut = TTF_OpenFont(pair.cut.c_str(), pair.pointSize);
    ASSERT_NE(whole, nullptr) << SDL_GetError();
    ASSERT_NE(cut, nullptr) << SDL_GetError();
    for (const std::string& text : pair.texts) {
      const Picture expected = render(whole, text);
      const Picture got = render(cut, text);
      ASSERT_GT(expected.width, 0) << text;
      EXPECT_EQ(got.width, expected.width) << text;
      EXPECT_EQ(got.height, expected.height) << text;
      EXPECT_TRUE(got.pixels == expected.pixels) << "\"" << text << "\" is drawn differently";
    }
    TTF_CloseFont(whole);
    TTF_CloseFont(cut);
  }
}

TEST_F(WebFonts, HoldOnlyWhatTheGameDrawsAndTheLabelsFontIsRenamed) {
  TTF_Font* labels = TTF_OpenFont(QUENLY2_WEB_LABEL_FONT, 24);
  TTF_Font* score = TTF_OpenFont(QUENLY2_WEB_SCORE_FONT, 12);
  ASSERT_NE(labels, nullptr) << SDL_GetError();
  ASSERT_NE(score, nullptr) << SDL_GetError();
  EXPECT_STREQ(TTF_FontFaceFamilyName(labels), "Quenly Labels");
  EXPECT_EQ(std::strstr(TTF_FontFaceFamilyName(labels), "Metal Mania"), nullptr);
  for (char c : std::string("Click to continueYour Score ")) {
    EXPECT_TRUE(TTF_GlyphIsProvided32(labels, static_cast<Uint32>(c))) << c;
  }
  EXPECT_FALSE(TTF_GlyphIsProvided32(labels, 'Z'));
  EXPECT_FALSE(TTF_GlyphIsProvided32(labels, '7'));
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(TTF_GlyphIsProvided32(score, c)) << c;
  EXPECT_FALSE(TTF_GlyphIsProvided32(score, 0x3042));  // Hiragana "a", in the whole font
  TTF_CloseFont(labels);
  TTF_CloseFont(score);
}

}  // namespace
