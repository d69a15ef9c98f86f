// Preparing the game's folder, starting and ending the game process, reading what it leaves.
#include "game_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "picture.h"

namespace fs = std::filesystem;

const char* describe(FileState state) {
  switch (state) {
    case FileState::Present:
      return "present";
    case FileState::Missing:
      return "missing";
    case FileState::Empty:
      return "empty";
    case FileState::Garbage:
      return "garbage";
  }
  return "?";
}

GameLauncher& gameLauncher() {
  static GameLauncher launcher;
  return launcher;
}

std::string makeGameFolder(const std::string& file, FileState state) {
  char pattern[] = "/tmp/quenly2-e2e-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return "";
  const fs::path folder = made;
  std::error_code ignored;
  const std::string& from = gameLauncher().filesFrom;
  if (from.empty()) {
    fs::copy_file(QUENLY2_BINARY, folder / "quenly2", ignored);
    for (const auto& name : kGameFiles) {
      if (name == file && state != FileState::Present) continue;
      const fs::path built = fs::path(QUENLY2_BUILD_DIR) / name;
      if (fs::exists(built)) fs::copy_file(built, folder / name, ignored);
    }
  } else {
    fs::copy(from, folder, fs::copy_options::recursive, ignored);
    if (!file.empty() && state != FileState::Present) fs::remove(folder / file, ignored);
  }
  if (!file.empty() && state == FileState::Empty) {
    std::ofstream(folder / file, std::ios::binary);
  } else if (!file.empty() && state == FileState::Garbage) {
    // The same bytes every run: a failure can be reproduced.
    std::ofstream out(folder / file, std::ios::binary);
    uint32_t value = 12345;
    for (int i = 0; i < 4096; ++i) {
      value = value * 1103515245u + 12345u;
      out.put(static_cast<char>(value >> 24));
    }
  }
  return folder.string();
}

void removeFolder(const std::string& folder) {
  std::error_code ignored;
  if (!folder.empty()) fs::remove_all(folder, ignored);
}

bool launchGame(GameProcess& game, const std::string& folder, const std::string& displayName,
                const std::vector<std::pair<std::string, std::string>>& environment) {
  game = GameProcess{};
  game.folder = folder;
  game.outPath = folder + "/stdout.txt";
  game.errPath = folder + "/stderr.txt";
  game.audioPath = folder + "/sound.raw";
  const GameLauncher& launcher = gameLauncher();
  const std::string program = folder + "/" + launcher.program;
  std::vector<std::string> command = launcher.runner;
  command.push_back(program);
  std::vector<char*> argv;
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  game.startSeconds = nowSeconds();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(game.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(game.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    setenv("DISPLAY", displayName.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", game.audioPath.c_str(), 1);
    // Whatever the shell that runs the tests has chosen, the game is to use the tests' X server.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    for (const auto* settings : {&launcher.environment, &environment}) {
      for (const auto& [name, value] : *settings) {
        if (value.empty()) {
          unsetenv(name.c_str());
        } else {
          setenv(name.c_str(), value.c_str(), 1);
        }
      }
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return false;
  game.pid = pid;
  return true;
}

bool waitForEnd(GameProcess& game, double seconds) {
  if (game.ended) return true;
  if (game.pid <= 0) return false;
  const double deadline = nowSeconds() + seconds;
  do {
    int status = 0;
    rusage usage{};
    if (wait4(game.pid, &status, WNOHANG, &usage) == game.pid) {
      game.endSeconds = nowSeconds();
      game.ended = true;
      game.exited = WIFEXITED(status);
      game.status = game.exited ? WEXITSTATUS(status) : -1;
      game.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      game.processorSecondsAtEnd =
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (nowSeconds() < deadline);
  return false;
}

std::string howItEnded(const GameProcess& game) {
  if (game.exited) return "exit " + std::to_string(game.status);
  return "signal " + std::to_string(game.signal) + " (" + strsignal(game.signal) + ")";
}

double processorSeconds(const GameProcess& game) {
  if (game.ended) return game.processorSecondsAtEnd;
  if (game.pid <= 0) return 0.0;
  // Fields 14 and 15 of the process's stat line, user and system time in clock ticks, counted
  // after the name in parentheses, which may itself hold spaces.
  const std::string stat = readFile("/proc/" + std::to_string(game.pid) + "/stat");
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return 0.0;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  long long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::atoll(field.c_str());
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void signalGame(const GameProcess& game, int signal) {
  if (game.pid > 0 && !game.ended) kill(game.pid, signal);
}

void killGame(GameProcess& game) {
  if (game.pid <= 0 || game.ended) return;
  kill(game.pid, SIGKILL);
  int status = 0;
  waitpid(game.pid, &status, 0);
  game.ended = true;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> gameErrorLines(const GameProcess& game) {
  std::vector<std::string> lines;
  std::istringstream in(readFile(game.errPath));
  for (std::string line; std::getline(in, line);) {
    // A Windows game ends its lines with a carriage return as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool diskNotice = line == "CRITICAL: You are using the SDL disk i/o audio driver!" ||
                            line.rfind("CRITICAL:  Writing to file [", 0) == 0;
    if (!diskNotice) lines.push_back(line);
  }
  return lines;
}

int64_t audioBytes(const GameProcess& game) {
  std::error_code error;
  const auto size = fs::file_size(game.audioPath, error);
  return error ? 0 : static_cast<int64_t>(size);
}

std::vector<int16_t> readAudio(const GameProcess& game, int64_t fromByte, int64_t bytes,
                               double seconds) {
  const double deadline = nowSeconds() + seconds;
  while (audioBytes(game) < fromByte + bytes) {
    if (nowSeconds() > deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ifstream in(game.audioPath, std::ios::binary);
  in.seekg(fromByte);
  std::vector<int16_t> samples(static_cast<size_t>(bytes / 2));
  in.read(reinterpret_cast<char*>(samples.data()),
          static_cast<std::streamsize>(samples.size() * 2));
  if (!in) return {};
  return samples;
}

std::vector<int16_t> readWavSamples(const std::string& path) {
  const std::string bytes = readFile(path);
  auto u32 = [&](size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  auto u16 = [&](size_t at) {
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return {};
  }
  bool plainFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const size_t size = u32(at + 4);
    const size_t body = at + 8;
    if (body + size > bytes.size() && id != "data") break;
    if (id == "fmt " && size >= 16) {
      plainFormat =
          u16(body) == 1 && u16(body + 2) == 2 && u32(body + 4) == 44100 && u16(body + 14) == 16;
    } else if (id == "data") {
      if (!plainFormat) return {};
      const size_t available = std::min(size, bytes.size() - body);
      std::vector<int16_t> samples(available / 2);
      std::memcpy(samples.data(), bytes.data() + body, samples.size() * 2);
      return samples;
    }
    at = body + size + (size & 1);
  }
  return {};
}

std::string shellWord(const std::string& word) {
  std::string result = "'";
  for (char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}
