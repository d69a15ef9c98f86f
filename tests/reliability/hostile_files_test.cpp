// Hostile files: each of the game's three files missing, empty, cut in half, random bytes, a file
// of the other kind, a folder, or unreadable. The game still starts, shows what it can, plays,
// says at most one clear line on standard error, and ends with status 0 when closed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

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

// Makes `path` readable and, for a folder, enterable by every user.
void openToAll(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// A private copy of `file` in the game's folder, where the user "nobody" can read it: the build
// folder it comes from may lie where only its owner may go (/root, a home folder of mode 0700).
std::string copyForNobody(const fs::path& folder, const std::string& file) {
  const fs::path copies = folder / "for-nobody";
  fs::create_directories(copies);
  openToAll(copies);
  const fs::path copy = copies / fs::path(file).filename();
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  openToAll(copy);
  return copy.string();
}

// Where the sanitizers write their reports for a game run as "nobody": a folder of the game's own
// that every user may write, emptied into the run's real log folder once the game has ended.
fs::path nobodysLogFolder(const fs::path& folder) {
  return folder / "sanitizer-logs";
}

// The value of a sanitizer's options (NAME=value:NAME=value...) with its log and suppression
// files made reachable for "nobody". Each real log folder is remembered in `logFolders`.
std::string optionsForNobody(const fs::path& folder, const std::string& options,
                             std::vector<std::pair<std::string, std::string>>& logFolders) {
  std::string result;
  size_t start = 0;
  while (start <= options.size()) {
    size_t end = options.find(':', start);
    if (end == std::string::npos) end = options.size();
    std::string item = options.substr(start, end - start);
    const size_t equals = item.find('=');
    const std::string name = item.substr(0, equals);
    if (equals != std::string::npos && name == "log_path") {
      const fs::path real = item.substr(equals + 1);
      const fs::path mine = nobodysLogFolder(folder) / real.filename();
      logFolders.emplace_back(real.parent_path().string(), real.filename().string());
      item = "log_path=" + mine.string();
    } else if (equals != std::string::npos && name == "suppressions") {
      item = "suppressions=" + copyForNobody(folder, item.substr(equals + 1));
    }
    if (!item.empty()) result += (result.empty() ? "" : ":") + item;
    start = end + 1;
  }
  return result;
}

// The real log folders of the sanitizers' reports, as (folder, file name prefix).
std::vector<std::pair<std::string, std::string>> gLogFolders;

// The game as the user "nobody", who may not read a file that only its owner may: root reads
// everything. Whatever the game needs from outside its folder (a preloaded library, the
// sanitizers' suppressions and log folder) gets a copy, or a stand-in, that "nobody" can reach,
// wherever the build lies; the sound file must be writable.
void runAsNobody(const fs::path& folder, const Environment& environment) {
  openToAll(folder);
  writeBytes(folder / "sound.raw", "");
  fs::permissions(
      folder / "sound.raw",
      fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::rename(folder / "quenly2", folder / "quenly2.bin");
  Environment forNobody;
  for (const auto& [name, value] : environment) {
    if (name != "LD_PRELOAD") {
      forNobody.emplace_back(name, value);
      continue;
    }
    std::string libraries;
    std::istringstream list(value);
    for (std::string library; list >> library;) {
      libraries += (libraries.empty() ? "" : " ") + copyForNobody(folder, library);
    }
    forNobody.emplace_back(name, libraries);
  }
  gLogFolders.clear();
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    if (value != nullptr) {
      forNobody.emplace_back(name, optionsForNobody(folder, value, gLogFolders));
    }
  }
  if (!gLogFolders.empty()) {
    fs::create_directories(nobodysLogFolder(folder));
    fs::permissions(nobodysLogFolder(folder), fs::perms::all | fs::perms::sticky_bit);
  }
  // The preload, if any, is for the game alone, not for the shell and setpriv before it. A cache
  // folder of the caller's (XDG_CACHE_HOME) is none of nobody's: the graphics library would say on
  // standard error that it cannot write its shader cache there.
  std::string script =
      "#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups env -u XDG_CACHE_HOME";
  for (const auto& [name, value] : forNobody) script += " '" + name + "=" + value + "'";
  script += " ./quenly2.bin\n";
  writeBytes(folder / "quenly2", script);
  openToAll(folder / "quenly2");
}

// Once the game run as "nobody" has ended: its sanitizer reports join the run's own, where a
// report fails the run as any other does.
void collectNobodysLogs(const fs::path& folder) {
  std::error_code ignored;
  if (gLogFolders.empty() || !fs::is_directory(nobodysLogFolder(folder), ignored)) return;
  for (const auto& entry : fs::directory_iterator(nobodysLogFolder(folder), ignored)) {
    const std::string name = entry.path().filename().string();
    for (const auto& [real, prefix] : gLogFolders) {
      if (name.rfind(prefix, 0) == 0) {
        fs::create_directories(real, ignored);
        fs::copy_file(entry.path(), fs::path(real) / name, fs::copy_options::overwrite_existing,
                      ignored);
        std::cout << "[hostile] a sanitizer report from the game run as nobody: " << name << "\n";
      }
    }
  }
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
  const bool started = launchIn(folder, environment);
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
        kStartPatienceSeconds);
    EXPECT_TRUE(screen) << "the game-over screen lacks the text of the fonts that are whole";
    // A block may cover the square, most of all after a slow first frame of play (the user
    // "nobody" has no shader cache for Mesa), and end that game.
    const bool played =
        checkInAGame("the square at the start of play", 3, [&](const Picture& play) {
          keep("play", play);
          return InPlay::Done;
        });
    if (played) playable = "yes";
    closeAndExpectCleanExit();
  }
  collectNobodysLogs(folder);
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
            << " | end: " << howItEnded(game_) << "\n";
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
