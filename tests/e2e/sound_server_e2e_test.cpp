// The game's music through a real sound server: a private PulseAudio daemon with a null sink.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

#include "game_in_x.h"

namespace {

constexpr const char* kSink = "quenly2_test";

// Every sink input's block of `pactl list sink-inputs` that names `application`. pactl is asked in
// English, whatever the user's language, for its headings to be found.
std::vector<std::string> streamsOf(const std::string& server, const std::string& application) {
  const std::string listing =
      commandOutput("LC_ALL=C pactl --server=" + server + " list sink-inputs 2>/dev/null");
  std::vector<std::string> streams;
  size_t at = 0;
  while ((at = listing.find("Sink Input #", at)) != std::string::npos) {
    const size_t next = listing.find("Sink Input #", at + 1);
    const std::string block = listing.substr(at, next - at);
    if (block.find("application.name = \"" + application + "\"") != std::string::npos)
      streams.push_back(block);
    at = next;
  }
  return streams;
}

double rms(const std::vector<int16_t>& samples) {
  double sum = 0.0;
  for (int16_t s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// A PulseAudio daemon of the test's own. As root too, it runs as an ordinary per-user daemon (not
// --system), with its runtime folder, home and socket in a private temporary folder; it loads no
// default configuration, only a null sink whose monitor the test records, and the socket.
class GameWithSoundServer : public GameInX {
 protected:
  void SetUp() override {
    GameInX::SetUp();
    if (HasFatalFailure()) return;
    char pattern[] = "/tmp/quenly2-pulse-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    folder_ = made;
    chmod(folder_.c_str(), 0700);
    server_ = "unix:" + folder_ + "/native";
    const std::string log = folder_ + "/pulse.log";
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0) _exit(126);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      setenv("HOME", folder_.c_str(), 1);
      setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
      setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
      const std::string sink = std::string("module-null-sink sink_name=") + kSink;
      const std::string socket =
          "module-native-protocol-unix auth-anonymous=1 socket=" + folder_ + "/native";
      execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
             "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
             ("--load=" + sink).c_str(), ("--load=" + socket).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid_, 0) << "cannot fork";
    const double deadline = nowSeconds() + 10.0;
    while (commandOutput("LC_ALL=C pactl --server=" + server_ + " info 2>/dev/null")
               .find("Default Sink: ") == std::string::npos) {
      int status = 0;
      ASSERT_NE(waitpid(pid_, &status, WNOHANG), pid_) << "pulseaudio ended:\n" << readFile(log);
      ASSERT_LT(nowSeconds(), deadline) << "pulseaudio did not answer:\n" << readFile(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void TearDown() override {
    GameInX::TearDown();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    removeFolder(folder_);
  }

  // The game with its sound going to the daemon; its own home and runtime folder keep the sound
  // library's files out of the real ones.
  bool launchWithSoundServer() {
    return launch("", FileState::Present,
                  {{"SDL_AUDIODRIVER", "pulseaudio"},
                   {"SDL_DISKAUDIOFILE", ""},
                   {"PULSE_SERVER", server_},
                   {"HOME", folder_},
                   {"XDG_RUNTIME_DIR", folder_}});
  }

  // `seconds` of what the null sink plays, as 16-bit stereo samples at 44100 Hz.
  std::vector<int16_t> record(double seconds) {
    const size_t bytes = static_cast<size_t>(seconds * 44100) * 4;
    std::vector<int16_t> samples(bytes / 2);
    const std::string command = "exec parec --server=" + server_ + " --device=" + kSink +
                                ".monitor --raw --format=s16le --rate=44100 --channels=2 "
                                "--latency-msec=20 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    const size_t got = std::fread(samples.data(), 1, bytes, pipe);
    pclose(pipe);
    samples.resize(got / 2);
    return samples;
  }

  std::string folder_;
  std::string server_;
  pid_t pid_ = -1;
};

}  // namespace

TEST_F(GameWithSoundServer, TheMixerShowsQuenly2PlayingMusicOnlyDuringPlay) {
  ASSERT_TRUE(launchWithSoundServer());
  ASSERT_TRUE(waitFor(showsGameOverText, kStartPatienceSeconds));

  // The volume mixer lists the stream by the game's name, not as "SDL Application".
  std::vector<std::string> streams;
  const double deadline = nowSeconds() + 5.0;
  while ((streams = streamsOf(server_, "Quenly 2")).empty() && nowSeconds() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(streams.size(), 1u) << "no stream of \"Quenly 2\"; the sink inputs are:\n"
                                << commandOutput("LC_ALL=C pactl --server=" + server_ +
                                                 " list sink-inputs");
  EXPECT_NE(streams[0].find("media.name = \"Music\""), std::string::npos) << streams[0];

  const auto opening = record(0.5);
  ASSERT_EQ(opening.size(), 44100u);
  EXPECT_EQ(rms(opening), 0.0) << "sound on the opening game-over screen";

  ASSERT_TRUE(startPlay());
  const auto play = record(1.0);
  ASSERT_EQ(play.size(), 88200u);
  std::cout << "the music's level during play: " << rms(play) << " (RMS of 16-bit samples)\n";
  EXPECT_GT(rms(play), 300.0) << "no music during play";

  ASSERT_TRUE(steerIntoABlock(kHitPatienceSeconds)) << "no block ended the game";
  // What the stream had queued before the pause plays out first.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto after = record(0.5);
  ASSERT_EQ(after.size(), 44100u);
  EXPECT_EQ(rms(after), 0.0) << "sound on the game-over screen after a game";

  closeAndExpectExit();
  EXPECT_TRUE(streamsOf(server_, "Quenly 2").empty()) << "the stream outlived the game";
}
