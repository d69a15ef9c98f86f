// Bad surroundings: missing, empty or garbled files are survived; an unknown video driver is not.
#include <cctype>

#include "game_in_x.h"

namespace {

// Runs the game in damaged surroundings and checks how it copes. The parameter picks one file from
// kGameFiles, and the loop inside the test puts that file through each of three states, with a
// full launch, a look at the play screen and a close every time. The other test swaps the video
// driver for an unknown name instead and expects a message on standard output and exit status 1.
class MissingOrBadFile : public GameInX, public ::testing::WithParamInterface<std::string> {};

}  // namespace

TEST_P(MissingOrBadFile, TheGameStillOpensPlaysAndClosesCleanly) {
  const std::string file = GetParam();
  for (FileState state : {FileState::Missing, FileState::Empty, FileState::Garbage}) {
    SCOPED_TRACE(file + " " + describe(state));
    ASSERT_TRUE(launch(file, state));
    ASSERT_TRUE(checkInAGame("the square in the middle", 3, [&](const Picture& play) {
      keep(std::string("play-") + describe(state), play);
      EXPECT_EQ(findPlayer(play), (Point{300, 300}));
      return InPlay::Done;
    }));
    // A fatal failure inside a helper only returns from the helper; the macro also ends this test,
    // so no further launch follows a game that did not close.
    ASSERT_NO_FATAL_FAILURE(closeAndExpectExit());
    const auto lines = gameErrorLines(game_);
    EXPECT_LE(lines.size(), 1u) << "more than one line on standard error:\n"
                                << readFile(game_.errPath);
    // Silence passes too, but a line that is there has to name the file.
    if (lines.size() == 1) {
      EXPECT_NE(lines[0].find(file), std::string::npos)
          << "the line on standard error does not name the file: " << lines[0];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MissingOrBadFile, ::testing::ValuesIn(kGameFiles),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // The framework accepts only letters, digits and underscores here, so
                           // "a/b.png" becomes "abpng". Two files that differ only in punctuation
                           // would get the same name, which it rejects.
                           std::string name;
                           for (char c : info.param) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

TEST_F(GameInX, AnUnknownVideoDriverIsReportedAndEndsTheGameAtOnce) {
  ASSERT_TRUE(start("", FileState::Present, {{"SDL_VIDEODRIVER", "no-such-driver"}}));
  // Giving up at once costs no more than starting; a game that went on without a window would
  // soon spend more on frames.
  ASSERT_NO_FATAL_FAILURE(expectEndAfterRequest("it started", 0.0, kStartProcessorSeconds));
  EXPECT_TRUE(game_.exited);
  EXPECT_EQ(game_.status, 1);
  const std::string out = readFile(game_.outPath);
  EXPECT_EQ(out.rfind("SDL Init failed: ", 0), 0u) << "standard output: " << out;
  // The test for empty comes first because back() on an empty string is undefined.
  EXPECT_FALSE(out.empty() || out.back() != '\n') << "the line does not end: " << out;
  EXPECT_TRUE(windowsTitled(x_, "Quenly 2").empty());
}
