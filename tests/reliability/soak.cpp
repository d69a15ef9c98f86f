// Long play, headless: many games in a row on a fixed frame clock with scripted keys and clicks and
// the real spawner thread, watching memory and the number of falling blocks.
//
//   quenly2_soak [--play-frames N] [--frame-seconds S] [--seed R] [--samples]
//
// Runs the game's own start-up and shutdown on SDL's dummy drivers, then N play frames (200,000 by
// default) and the game-over frames between them. Every frame lasts S seconds of game time (0.001
// by default, near what the uncapped game takes for a frame, so that about as many blocks are in
// the list at once as in real play) whatever it takes in real time: the blocks fall the same
// distance per frame on any machine, while the spawner adds them in real time as in the game.
// Prints its figures on standard output and exits with status 1 when memory grew after the warm-up
// or the list of blocks outgrew what the spawn rate allows.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUENLY2_SANITIZED 1
// The sanitizer runtimes export their allocator's count; GCC ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "play/spawner.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"
#include "shell/lifecycle.h"
#include "support/fake_input.h"

namespace {

using Clock = std::chrono::steady_clock;

// The spawner sleeps at least this long after each block during play: the interval's floor.
constexpr double kShortestSpawnIntervalSeconds = 0.080;
// The slowest fall, the speed every game starts with, in pixels per second.
constexpr double kSlowestFall = 200.0;
// Game-over frames before the scripted click that starts the next game.
constexpr int kGameOverFramesBeforeClick = 30;

struct Options {
  long playFrames = 200000;
  double frameSeconds = 0.001;
  uint32_t seed = 1;
  bool printSamples = false;  // every memory sample on standard output, for a closer look
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--samples") {
      options.printSamples = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (name == "--play-frames") {
      options.playFrames = std::strtol(value, nullptr, 10);
    } else if (name == "--frame-seconds") {
      options.frameSeconds = std::strtod(value, nullptr);
    } else if (name == "--seed") {
      options.seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
    } else {
      return false;
    }
  }
  return options.playFrames > 0 && options.frameSeconds > 0.0;
}

// Resident set size of this process, in bytes.
long residentBytes() {
  long pages = 0;
  long resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

// Bytes the program holds on the heap now: from the sanitizer's allocator when there is one,
// which replaces malloc, otherwise from malloc's own count.
long heapBytes() {
#ifdef QUENLY2_SANITIZED
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<long>(mallinfo2().uordblks);
#endif
}

const char* heapSource() {
#ifdef QUENLY2_SANITIZED
  return "sanitizer allocator";
#else
  return "mallinfo2";
#endif
}

// Seconds of game time that each game is walked before the player goes looking for a block.
constexpr double kWalkSeconds = 3.0;

// The keys held in a frame of play. For the first seconds of a game, a walk around the field in
// eight directions with rests between, each held for 0.3 s of game time, so that the player meets
// the edges; then the player steps under the lowest block still above it and waits there, so that
// every game ends soon whatever the frame rate.
std::string keysFor(double gameSeconds) {
  static const char* const walk[] = {"", "w",  "wd", "d",  "sd", "s",
                                     "", "sa", "a",  "wa", "ws", "ad"};
  if (gameSeconds < kWalkSeconds) {
    return walk[static_cast<size_t>(gameSeconds / 0.3) % (sizeof walk / sizeof walk[0])];
  }
  std::string keys;
  const Entity& player = game.player;
  if (player.y < 290.0f) keys += 's';
  if (player.y > 310.0f) keys += 'w';
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  const Entity* lowest = nullptr;
  for (const Entity& block : game.blocks) {
    if (block.y + static_cast<float>(block.h) <= player.y &&
        (lowest == nullptr || block.y > lowest->y)) {
      lowest = &block;
    }
  }
  if (lowest != nullptr) {
    const float offset = (lowest->x + static_cast<float>(lowest->w) / 2) - (player.x + 10.0f);
    if (offset > 5.0f) keys += 'd';
    if (offset < -5.0f) keys += 'a';
  }
  return keys;
}

size_t blockCount() {
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  return game.blocks.size();
}

struct Sample {
  long playFrames;
  long heap;
  long resident;
};

// The highest value among samples [from, to).
long highest(const std::vector<Sample>& samples, size_t from, size_t to, long Sample::*field) {
  long value = 0;
  for (size_t i = from; i < to; ++i) value = std::max(value, samples[i].*field);
  return value;
}

// Least-squares slope of a field over play frames, in bytes per 1000 play frames.
double trend(const std::vector<Sample>& samples, size_t from, long Sample::*field) {
  const double n = static_cast<double>(samples.size() - from);
  if (n < 2) return 0.0;
  double meanX = 0.0;
  double meanY = 0.0;
  for (size_t i = from; i < samples.size(); ++i) {
    meanX += static_cast<double>(samples[i].playFrames);
    meanY += static_cast<double>(samples[i].*field);
  }
  meanX /= n;
  meanY /= n;
  double covariance = 0.0;
  double variance = 0.0;
  for (size_t i = from; i < samples.size(); ++i) {
    const double dx = static_cast<double>(samples[i].playFrames) - meanX;
    covariance += dx * (static_cast<double>(samples[i].*field) - meanY);
    variance += dx * dx;
  }
  return variance > 0.0 ? covariance / variance * 1000.0 : 0.0;
}

double kib(long bytes) {
  return static_cast<double>(bytes) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--play-frames N] [--frame-seconds S] [--seed R] [--samples]\n",
                 argv[0]);
    return 2;
  }
  // The game opens its files from the working directory: the build folder holds them.
  if (chdir(QUENLY2_BUILD_DIR) != 0) {
    std::perror(QUENLY2_BUILD_DIR);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  const long heapBeforeStartUp = heapBytes();
  if (!startUp()) {
    shutDown();
    return 2;
  }
  // Before the first game, while the spawner draws nothing: the same blocks on every run.
  seedRandom(options.seed);

  // No block stays in the list for more play frames than the slowest fall takes to carry it past
  // the line at 601. The start times of that many recent frames, oldest first.
  const size_t framesToLeave =
      static_cast<size_t>(601.0 / (kSlowestFall * options.frameSeconds)) + 1;
  std::deque<Clock::time_point> recentFrameStarts;
  long playFrames = 0;
  long gameFrames = 0;  // play frames of the game under way
  long gameOverFrames = 0;
  long gameOverRun = 0;
  long gamesStarted = 0;
  size_t mostBlocks = 0;
  size_t boundAtMost = 0;
  long overBound = 0;
  std::vector<Sample> samples;
  const long warmUp = std::max(1000L, options.playFrames / 10);
  // Some hundred memory samples whatever the length.
  const long sampleEvery = std::max(50L, options.playFrames / 100);
  const auto start = Clock::now();

  while (playFrames < options.playFrames && !game.quitRequested) {
    const auto frameStart = Clock::now();
    recentFrameStarts.push_back(frameStart);
    if (recentFrameStarts.size() > framesToLeave + 1) {
      recentFrameStarts.pop_front();
    }

    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) game.quitRequested = true;
    }
    game.frameSeconds = options.frameSeconds;
    SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
    SDL_RenderClear(game.renderer);
    if (!game.gameOver) {
      holdKeys(keysFor(static_cast<double>(gameFrames) * options.frameSeconds));
      runPlayFrame();
      ++playFrames;
      ++gameFrames;
      gameOverRun = 0;
    } else {
      holdKeys("");
      // A player who looks at the score for a moment, then clicks.
      holdLeftButton(gameOverRun >= kGameOverFramesBeforeClick);
      runGameOverFrame();
      holdLeftButton(false);
      if (!game.gameOver) {
        ++gamesStarted;
        gameFrames = 0;
      }
      ++gameOverFrames;
      ++gameOverRun;
    }
    SDL_RenderPresent(game.renderer);

    // Every block now in the list was appended after the oldest of the frames kept above began:
    // an older one has fallen past the line and been removed. The spawner appends at most one
    // block per shortest interval of real time, plus one it made as the last game ended.
    const size_t blocks = blockCount();
    const double window =
        std::chrono::duration<double>(Clock::now() - recentFrameStarts.front()).count();
    const size_t bound = static_cast<size_t>(window / kShortestSpawnIntervalSeconds) + 2;
    mostBlocks = std::max(mostBlocks, blocks);
    boundAtMost = std::max(boundAtMost, bound);
    if (blocks > bound) ++overBound;

    const long frame = playFrames + gameOverFrames;
    if (frame % sampleEvery == 0) samples.push_back({playFrames, heapBytes(), residentBytes()});
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const bool interrupted = playFrames < options.playFrames;

  game.quitRequested = true;
  wakeSpawner();
  shutDown();
  // The list's storage stays until the process ends; everything else of the game's is gone.
  {
    std::lock_guard<std::mutex> lock(game.blocksMutex);
    std::vector<Entity>().swap(game.blocks);
  }
  const long heapAfterShutDown = heapBytes();

  // Memory is judged only after the warm-up, once caches and the list's storage have grown.
  size_t firstAfterWarmUp = 0;
  while (firstAfterWarmUp < samples.size() && samples[firstAfterWarmUp].playFrames < warmUp) {
    ++firstAfterWarmUp;
  }
  const size_t count = samples.size() - firstAfterWarmUp;
  if (count < 8) {
    std::fprintf(stderr, "too few memory samples after the warm-up: %zu\n", count);
    return 2;
  }
  // The first and the last quarter of the samples after the warm-up.
  const size_t quarter = count / 4;
  const size_t earlyEnd = firstAfterWarmUp + quarter;
  const size_t lateStart = samples.size() - quarter;
  const long heapEarly = highest(samples, firstAfterWarmUp, earlyEnd, &Sample::heap);
  const long heapLate = highest(samples, lateStart, samples.size(), &Sample::heap);
  const long residentEarly = highest(samples, firstAfterWarmUp, earlyEnd, &Sample::resident);
  const long residentLate = highest(samples, lateStart, samples.size(), &Sample::resident);

  std::printf(
      "quenly2 soak: %ld play frames and %ld game-over frames in %.1f s (%.3f ms a frame), "
      "%ld games started\n",
      playFrames, gameOverFrames, seconds,
      seconds * 1000.0 / static_cast<double>(playFrames + gameOverFrames), gamesStarted);
  std::printf(
      "blocks: at most %zu at once; the spawn rate allowed at most %zu at a time; "
      "%ld frames over that bound\n",
      mostBlocks, boundAtMost, overBound);
  std::printf(
      "heap in use (%s), after the warm-up of %ld play frames: highest %.1f KiB early, "
      "%.1f KiB late, growth %+.1f KiB, trend %+.1f bytes per 1000 play frames\n",
      heapSource(), warmUp, kib(heapEarly), kib(heapLate), kib(heapLate - heapEarly),
      trend(samples, firstAfterWarmUp, &Sample::heap));
  std::printf(
      "resident set: highest %.1f KiB early, %.1f KiB late, growth %+.1f KiB, trend %+.1f "
      "bytes per 1000 play frames\n",
      kib(residentEarly), kib(residentLate), kib(residentLate - residentEarly),
      trend(samples, firstAfterWarmUp, &Sample::resident));
  std::printf("heap in use before start-up %.1f KiB, after shutdown %.1f KiB\n",
              kib(heapBeforeStartUp), kib(heapAfterShutDown));
  if (options.printSamples) {
    std::printf("play frames, heap bytes, resident bytes\n");
    for (const Sample& sample : samples) {
      std::printf("%ld, %ld, %ld\n", sample.playFrames, sample.heap, sample.resident);
    }
  }
  std::fflush(stdout);

  bool failed = false;
  if (interrupted) {
    std::fprintf(stderr, "FAILED: interrupted after %ld play frames\n", playFrames);
    failed = true;
  }
  if (gamesStarted < 2) {
    std::fprintf(stderr, "FAILED: only %ld games started: the script did not play games through\n",
                 gamesStarted);
    failed = true;
  }
  if (overBound > 0) {
    std::fprintf(stderr, "FAILED: the list of blocks outgrew the spawn rate in %ld frames\n",
                 overBound);
    failed = true;
  }
  // Leaks are allocations per frame that are never freed: a few bytes a frame add up to far more
  // than this over the frames after the warm-up, while nothing in the game should grow at all.
  constexpr long kHeapSlack = 64 * 1024;
  if (heapLate - heapEarly > kHeapSlack) {
    std::fprintf(stderr, "FAILED: the heap grew by %.1f KiB after the warm-up\n",
                 kib(heapLate - heapEarly));
    failed = true;
  }
#ifndef QUENLY2_SANITIZED
  // A sanitizer's quarantine and shadow memory move the resident set on their own.
  constexpr long kResidentSlack = 1024 * 1024;
  if (residentLate - residentEarly > kResidentSlack) {
    std::fprintf(stderr, "FAILED: the resident set grew by %.1f KiB after the warm-up\n",
                 kib(residentLate - residentEarly));
    failed = true;
  }
#endif
  return failed ? 1 : 0;
}
