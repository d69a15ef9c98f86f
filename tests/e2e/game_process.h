// The built game as a player's process: its folder of files, its start, its end, its sound file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The three files the game reads from its working directory.
inline const std::vector<std::string> kGameFiles = {"quenly2.wav", "MetalMania-Regular.ttf",
                                                    "DelaGothicOne-Regular.ttf"};

// How the suite makes the game's folder and starts the game: by default the native build, copied
// from the build folder and run as it is. The Windows suite points it at the unpacked Windows zip
// and runs the program through Wine. Set once, before the first test.
struct GameLauncher {
  std::string program = "quenly2";  // the program's file name in the game's folder
  std::vector<std::string> runner;  // the command that runs it, if not run directly
  std::string filesFrom;            // a folder whose every file goes into the game's folder
  std::vector<std::pair<std::string, std::string>> environment;  // set for every start
  bool keepWindowStates = false;  // the X server needs keepWindowStates (see x_session.h)
  // The processor time the game may spend on ending once asked to: the frame under way and at
  // most one more, the wait for the spawner (asleep, at no cost) and the release of what it holds.
  // Natively that takes some 0.05 s.
  double endProcessorSeconds = 0.5;
  // Run by every test once its X server is up, before its first game, and at its end: what the
  // runner needs beside the game for the test's whole length (the Windows suite's Wine services).
  std::function<void(const std::string& displayName)> beforeGames;
  std::function<void()> afterGames;
};
GameLauncher& gameLauncher();

// What a file of the game's folder holds.
enum class FileState { Present, Missing, Empty, Garbage };

const char* describe(FileState state);

// Makes a fresh temporary folder holding a copy of the built game and its three files from the
// build folder (or every file of gameLauncher().filesFrom), except that `file` (if not empty) is
// put into `state`. Returns the folder.
std::string makeGameFolder(const std::string& file = "", FileState state = FileState::Present);

// Removes a folder made by makeGameFolder, with everything in it.
void removeFolder(const std::string& folder);

struct GameProcess {
  pid_t pid = -1;
  std::string folder;
  std::string outPath;    // standard output, captured into a file of the folder
  std::string errPath;    // standard error, likewise
  std::string audioPath;  // SDL's disk audio driver writes the sound here
  double startSeconds = 0.0;
  bool ended = false;
  bool exited = false;  // ended by exit rather than by a signal
  int status = -1;      // the exit status when `exited`
  int signal = 0;       // the signal that ended it, when not `exited`
  double endSeconds = 0.0;
  double processorSecondsAtEnd = 0.0;  // all the processor time it used, once `ended`
};

// Starts the game copied into `folder` with that folder as working directory, on `displayName`,
// with the sound going to a file and `environment` set on top (an empty value unsets a name).
bool launchGame(GameProcess& game, const std::string& folder, const std::string& displayName,
                const std::vector<std::pair<std::string, std::string>>& environment = {});

// Polls for the game's end for at most `seconds`; true once it has ended.
bool waitForEnd(GameProcess& game, double seconds);

// The processor time the game has used so far, all its threads together, in seconds: its own
// clock, which stands still while a busy machine keeps it waiting. (Under Wine the game is the
// process that the runner became.)
double processorSeconds(const GameProcess& game);

// How the game ended, for a test's message: "exit 0", or "signal 13 (Broken pipe)".
std::string howItEnded(const GameProcess& game);

// Sends a signal to the running game.
void signalGame(const GameProcess& game, int signal);

// Kills a game that is still running and reaps it.
void killGame(GameProcess& game);

// The whole content of a file (empty when it cannot be read).
std::string readFile(const std::string& path);

// Runs a shell command and returns what it printed on standard output.
std::string commandOutput(const std::string& command);

// `word` quoted for a shell command line, whatever it holds.
std::string shellWord(const std::string& word);

// The lines of standard error that come from the game: without the notice that SDL's disk audio
// driver, which the tests choose, prints about itself.
std::vector<std::string> gameErrorLines(const GameProcess& game);

// Samples (16-bit, stereo interleaved) from the disk audio file once it has grown past
// `fromByte` + `bytes`; empty when it has not within `seconds`.
std::vector<int16_t> readAudio(const GameProcess& game, int64_t fromByte, int64_t bytes,
                               double seconds);

// How many bytes the disk audio file holds now.
int64_t audioBytes(const GameProcess& game);

// Bytes of sound per second: 44100 frames of two 16-bit samples.
inline constexpr int64_t kAudioBytesPerSecond = 44100 * 4;

// The sample data of a WAV file when it is 16-bit stereo PCM at 44100 Hz, the format the game
// plays in, so that its samples reach the sound file unchanged; empty otherwise.
std::vector<int16_t> readWavSamples(const std::string& path);
