// Hostile files: each of the game's three files missing, empty, cut in half, random bytes, a file
// of the other kind, a folder, or unreadable. The game still starts, shows what it can, plays,
// says at most one clear line on standard error, and ends with status 0 when closed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "reliability_fixture.h"

namespace fs = std::filesystem;

namespace {

enum class Hostile { Missing, Empty, CutInHalf, RandomBytes, OtherKind, Folder, Unreadable };

const char* nameOf(Hostile hostile) {
  switch (hostile) {
    case Hostile::Missing:
      return "Missing";
    case Hostile::Empty:
      return "Empty";
    case Hostile::CutInHalf:
      return "CutInHalf";
    case Hostile::RandomBytes:
      return "RandomBytes";
    case Hostile::OtherKind:
      return "OtherKind";
    case Hostile::Folder:
      return "Folder";
    case Hostile::Unreadable:
      return "Unreadable";
  }
  return "?";
}

bool isFont(const std::string& file) {
  return file.size() > 4 && file.substr(file.size() - 4) == ".ttf";
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The game as the user "nobody", who may not read a file that only its owner may: root reads
// everything. The folder must be open to that user, and the sound file writable.
void runAsNobody(const fs::path& folder, const Environment& environment) {
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  writeBytes(folder / "sound.raw", "");
  fs::permissions(
      folder / "sound.raw",
      fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::rename(folder / "quenly2", folder / "quenly2.bin");
  // The preload, if any, is for the game alone, not for the shell and setpriv before it.
  std::string script = "#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups env";
  for (const auto& [name, value] : environment) script += " '" + name + "=" + value + "'";
  script += " ./quenly2.bin\n";
  writeBytes(folder / "quenly2", script);
  fs::permissions(folder / "quenly2", fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
}

// Puts `file` of the game's folder into the hostile state. Returns the environment to start the
// game with: some states need the game run as another user.
Environment makeHostile(const fs::path& folder, const std::string& file, Hostile hostile,
                        Environment environment) {
  const fs::path path = folder / file;
  switch (hostile) {
    case Hostile::Missing:
      fs::remove(path);
      break;
    case Hostile::Empty:
      writeBytes(path, "");
      break;
    case Hostile::CutInHalf: {
      const std::string bytes = readFile(path.string());
      writeBytes(path, bytes.substr(0, bytes.size() / 2));
      break;
    }
    case Hostile::RandomBytes: {
      // The same bytes on every run, so that a failure can be repeated.
      std::string bytes(64 * 1024, '\0');
      uint32_t value = static_cast<uint32_t>(file.size()) * 2654435761u;
      for (char& byte : bytes) {
        value = value * 1664525u + 1013904223u;
        byte = static_cast<char>(value >> 24);
      }
      writeBytes(path, bytes);
      break;
    }
    case Hostile::OtherKind:
      // A font named like the music, or the music named like a font.
      fs::copy_file(folder / (isFont(file) ? "quenly2.wav" : "DelaGothicOne-Regular.ttf"), path,
                    fs::copy_options::overwrite_existing);
      break;
    case Hostile::Folder:
      fs::remove(path);
      fs::create_directory(path);
      break;
    case Hostile::Unreadable:
      fs::permissions(path, fs::perms::none);
      if (geteuid() == 0) {
        runAsNobody(folder, environment);
        environment.clear();  // now in the script
      }
      break;
  }
  return environment;
}

class HostileFile : public Reliability,
                    public ::testing::WithParamInterface<std::tuple<std::string, Hostile>> {};

}  // namespace

TEST_P(HostileFile, TheGameStartsShowsWhatItCanPlaysAndEndsWithStatusZero) {
  const auto& [file, hostile] = GetParam();
  const std::string folder = makeGameFolder();
  ASSERT_FALSE(folder.empty());
  const Environment environment = makeHostile(folder, file, hostile, gameEnvironment());
  const bool started = launchFrom(folder, environment);
  std::string playable = "no";
  if (started) {
    // The text of each font that is whole: the labels in Metal Mania, the score in Dela Gothic.
    const bool labels = file != "MetalMania-Regular.ttf";
    const bool score = file != "DelaGothicOne-Regular.ttf";
    const auto screen = waitFor(
        [&](const Picture& p) {
          return showsGameOver(p) &&
                 (!labels || (countPixels(p, kContinueBox, isLit) > 0 &&
                              countPixels(p, kScoreLabelBox, isLit) > 0)) &&
                 (!score || countPixels(p, kGameOverScoreBox, isLit) > 0);
        },
        10.0);
    EXPECT_TRUE(screen) << "the game-over screen lacks the text of the fonts that are whole";
    const auto play = startPlay();
    EXPECT_TRUE(play) << "a left click did not start a game";
    if (play) {
      keep("play", *play);
      // A block may cover the square in one picture, most of all after a slow first frame of play
      // (the user "nobody" has no shader cache for Mesa); it shows in the next ones.
      const auto square = waitFor([](const Picture& p) { return findPlayer(p).has_value(); }, 3.0);
      EXPECT_TRUE(square) << "no blue square";
      if (square) playable = "yes";
    }
    closeAndExpectCleanExit();
  }
  const auto lines = gameErrorLines(game_);
  EXPECT_LE(lines.size(), 1u) << "more than one line on standard error:\n"
                              << readFile(game_.errPath);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.rfind("quenly2: ", 0), 0u) << "not the game's own line: " << line;
    EXPECT_NE(line.find(file), std::string::npos) << "the line does not name the file: " << line;
  }
  // One row of the table of cases, for the record.
  std::cout << "[hostile] " << file << " | " << nameOf(hostile)
            << " | started: " << (started ? "yes" : "no") << " | playable: " << playable
            << " | stderr: " << (lines.empty() ? "(nothing)" : lines.front())
            << " | exit: " << (game_.exited ? std::to_string(game_.status) : "signal") << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFile,
    ::testing::Combine(::testing::ValuesIn(kGameFiles),
                       ::testing::Values(Hostile::Missing, Hostile::Empty, Hostile::CutInHalf,
                                         Hostile::RandomBytes, Hostile::OtherKind, Hostile::Folder,
                                         Hostile::Unreadable)),
    [](const ::testing::TestParamInfo<std::tuple<std::string, Hostile>>& info) {
      std::string name;
      for (char c : std::get<0>(info.param)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      }
      return name + "_" + nameOf(std::get<1>(info.param));
    });
