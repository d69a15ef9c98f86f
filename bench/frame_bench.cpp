// The frame benchmark: what a play frame costs, beside a bare frame and the literal glow layer.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "draw/glow_layer.h"
#include "draw/glow_screen.h"
#include "draw/text_overlay.h"
#include "play/blocks.h"
#include "play/game_cycle.h"
#include "play/player.h"
#include "play/spawner.h"
#include "reference_glow.h"
#include "shell/frame_loop.h"
#include "shell/game_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t sceneSizes[] = {0, 15, 40};
constexpr uint32_t sceneSeed = 20240613u;
// Kept fixed so every frame renders the same score text: five digits, as after a short game.
constexpr int32_t sceneScore = 12345;

// The glow layer a frame uses: the game's own, or the literal one it is measured against.
struct GlowLayer {
  const char* name;
  void (*drawRings)();
  void (*show)();
  void (*clear)();
};

const GlowLayer gameGlow{"game", drawGlowRings, showGlowLayer, clearGlowLayer};
const GlowLayer referenceGlow{"reference", drawReferenceGlowRings, showReferenceGlowLayer,
                              clearReferenceGlowLayer};

// The blocks of each scene: seeded draws through the game's own generator and makeBlock, and one
// more draw to place each block somewhere down the playfield rather than on the top edge. The
// smaller scenes are the first blocks of the larger ones.
std::vector<Entity> makeScene(int32_t blockCount) {
  seedRandom(sceneSeed);
  std::vector<Entity> blocks;
  for (int32_t i = 0; i < blockCount; ++i) {
    const int32_t drawX = drawRandom();
    const int32_t drawW = drawRandom();
    const int32_t drawH = drawRandom();
    Entity block = makeBlock(drawX, drawW, drawH);
    block.y = static_cast<float>(drawRandom() % 600);
    blocks.push_back(block);
  }
  return blocks;
}

std::vector<Entity> scenes[std::size(sceneSizes)];

const std::vector<Entity>& sceneOf(int32_t blockCount) {
  for (size_t i = 0; i < std::size(sceneSizes); ++i) {
    if (sceneSizes[i] == blockCount) return scenes[i];
  }
  return scenes[0];
}

// Puts the scene back before every frame: blocks fall and may touch the player, the difficulty
// rises and the score counts, and none of that may change what the next frame has to draw. The
// block list keeps its storage, so this allocates nothing.
void setScene(const std::vector<Entity>& blocks) {
  game.gameOver = false;
  game.player.x = 300.0f;
  game.player.y = 300.0f;
  game.score = sceneScore;
  game.fallSpeed = 200;
  game.rampTimer = 0.0f;
  std::lock_guard<std::mutex> lock(game.blocksMutex);
  game.blocks = blocks;
}

// On an OpenGL renderer, waits until the drawing queued so far is done, so that it is counted in
// the part that queued it; the software renderer draws when its queue is flushed.
void (*glFinishFn)() = nullptr;

void settle() {
  SDL_RenderFlush(game.renderer);
  if (glFinishFn != nullptr) glFinishFn();
}

// The loop's own steps before drawing, as in runFrame: the frame's duration and the event drain.
void startFrame() {
  game.prevCounter = game.nowCounter;
  game.nowCounter = SDL_GetPerformanceCounter();
  game.frameSeconds =
      computeFrameSeconds(game.prevCounter, game.nowCounter, SDL_GetPerformanceFrequency());
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
  }
}

void clearToBlack() {
  SDL_SetRenderDrawColor(game.renderer, 0, 0, 0, 0);
  SDL_RenderClear(game.renderer);
}

// What every frame costs at least: the window cleared to black and presented.
void bareFrame() {
  clearToBlack();
  SDL_RenderPresent(game.renderer);
}

// A play frame as runFrame runs it, with the given glow layer.
void playFrame(const GlowLayer& glow) {
  startFrame();
  clearToBlack();
  glow.drawRings();
  glow.show();
  drawScore();
  game.player.update(game.player);
  sweepBlocks();
  advanceDifficulty();
  glow.clear();
  SDL_RenderPresent(game.renderer);
}

// The bare frame plus the glow layer's work: the difference to a bare frame is what the layer
// costs, the renderer's share included.
void glowFrame(const GlowLayer& glow) {
  clearToBlack();
  glow.drawRings();
  glow.show();
  glow.clear();
  SDL_RenderPresent(game.renderer);
}

double microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

void BareFrame(benchmark::State& state) {
  for (auto _ : state) bareFrame();
}

// The game's own frame, runFrame itself.
void GameFrame(benchmark::State& state, int32_t blockCount) {
  const std::vector<Entity>& scene = sceneOf(blockCount);
  for (auto _ : state) {
    setScene(scene);
    runFrame();
  }
}

void PlayFrame(benchmark::State& state, const GlowLayer* glow, int32_t blockCount) {
  const std::vector<Entity>& scene = sceneOf(blockCount);
  for (auto _ : state) {
    setScene(scene);
    playFrame(*glow);
  }
}

void GlowFrame(benchmark::State& state, const GlowLayer* glow, int32_t blockCount) {
  const std::vector<Entity>& scene = sceneOf(blockCount);
  for (auto _ : state) {
    setScene(scene);
    glowFrame(*glow);
  }
}

// Seconds of processor time used by the whole process so far, the renderer's threads included.
double processCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0.0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The figures that matter as ratios, from frames taken in turns within each iteration, so that
// all of them see the same load on a shared machine. Each turn is a short burst of one kind of
// frame, so each kind runs with its own data warm in the caches, as it would in the game. Each
// figure is the median over the turns, per frame, so that a turn that lost the processor to
// another program does not count; the processor time of the process (renderer threads included,
// the X server not) gives a second view that waiting for the processor does not inflate.
void SideBySide(benchmark::State& state, int32_t blockCount) {
  constexpr int32_t framesPerTurn = 8;
  const std::vector<Entity>& scene = sceneOf(blockCount);
  enum Kind { bare, glow, glowReference, play, playReference, kindCount };
  std::vector<double> wall[kindCount];
  std::vector<double> cpu[kindCount];
  auto turn = [&](Kind kind, auto frame) {
    Clock::duration spent{};
    double cpuSpent = 0.0;
    for (int32_t i = 0; i < framesPerTurn; ++i) {
      setScene(scene);
      const double cpuStart = processCpuMicroseconds();
      const Clock::time_point start = Clock::now();
      frame();
      spent += Clock::now() - start;
      cpuSpent += processCpuMicroseconds() - cpuStart;
    }
    wall[kind].push_back(microseconds(spent) / framesPerTurn);
    cpu[kind].push_back(cpuSpent / framesPerTurn);
  };
  // The renderer calls of the game's glow frames, counted apart from their timing.
  GlowCallCounts gameGlowCalls;
  int64_t glowFrames = 0;
  for (auto _ : state) {
    glowFrames += framesPerTurn;
    turn(bare, [] { bareFrame(); });
    const GlowCallCounts callsBeforeTurn = glowCallCounts;
    turn(glow, [] { glowFrame(gameGlow); });
    gameGlowCalls.uploads += glowCallCounts.uploads - callsBeforeTurn.uploads;
    gameGlowCalls.copies += glowCallCounts.copies - callsBeforeTurn.copies;
    gameGlowCalls.vertices += glowCallCounts.vertices - callsBeforeTurn.vertices;
    turn(glowReference, [] { glowFrame(referenceGlow); });
    turn(play, [] { playFrame(gameGlow); });
    turn(playReference, [] { playFrame(referenceGlow); });
  }
  auto report = [&](std::vector<double>* times, const std::string& prefix) {
    const double bareUs = median(times[bare]);
    const double glowUs = median(times[glow]) - bareUs;
    const double glowReferenceUs = median(times[glowReference]) - bareUs;
    const double playUs = median(times[play]);
    const double playReferenceUs = median(times[playReference]);
    if (prefix.empty()) {
      state.counters["bare_us"] = bareUs;
      state.counters["glow_us"] = glowUs;
      state.counters["glow_ref_us"] = glowReferenceUs;
      state.counters["play_us"] = playUs;
      state.counters["play_ref_us"] = playReferenceUs;
    }
    state.counters[prefix + "glow/ref"] = glowUs / glowReferenceUs;
    state.counters[prefix + "play/bare"] = playUs / bareUs;
    state.counters[prefix + "play_ref/bare"] = playReferenceUs / bareUs;
    state.counters[prefix + "play/play_ref"] = playUs / playReferenceUs;
  };
  report(wall, "");
  report(cpu, "cpu_");
  if (glowFrames > 0) {
    const auto perFrame = [&](int64_t calls) {
      return static_cast<double>(calls) / static_cast<double>(glowFrames);
    };
    state.counters["glow_uploads"] = perFrame(gameGlowCalls.uploads);
    state.counters["glow_copies"] = perFrame(gameGlowCalls.copies);
    state.counters["glow_vertices"] = perFrame(gameGlowCalls.vertices);
  }
}

// A play frame cut into its parts, each waited for before the next starts. The waits cost time
// of their own, so the parts add up to more than an undivided frame; they show where the time
// goes, the whole-frame figures show what a player gets. Each part is the median over the frames,
// in wall time and in processor time of the process.
void FrameParts(benchmark::State& state, const GlowLayer* glow, int32_t blockCount) {
  const std::vector<Entity>& scene = sceneOf(blockCount);
  enum Part { loop, clear, rings, uploadCopy, text, squares, layerClear, present, partCount };
  const char* names[partCount] = {"loop_us", "clear_us",   "glow_draw_us",  "glow_upload_copy_us",
                                  "text_us", "squares_us", "glow_clear_us", "present_us"};
  std::vector<double> wall[partCount];
  std::vector<double> cpu[partCount];
  for (auto _ : state) {
    setScene(scene);
    settle();
    Clock::time_point mark = Clock::now();
    double cpuMark = processCpuMicroseconds();
    auto lap = [&](Part part) {
      settle();
      const Clock::time_point now = Clock::now();
      const double cpuNow = processCpuMicroseconds();
      wall[part].push_back(microseconds(now - mark));
      cpu[part].push_back(cpuNow - cpuMark);
      mark = now;
      cpuMark = cpuNow;
    };
    startFrame();
    lap(loop);
    clearToBlack();
    lap(clear);
    glow->drawRings();
    lap(rings);
    glow->show();
    lap(uploadCopy);
    drawScore();
    lap(text);
    game.player.update(game.player);
    sweepBlocks();
    advanceDifficulty();
    lap(squares);
    glow->clear();
    lap(layerClear);
    SDL_RenderPresent(game.renderer);
    lap(present);
  }
  double glowWall = 0.0;
  double glowCpu = 0.0;
  for (int32_t part = 0; part < partCount; ++part) {
    const double wallUs = median(wall[part]);
    const double cpuUs = median(cpu[part]);
    state.counters[names[part]] = wallUs;
    state.counters[std::string("cpu_") + names[part]] = cpuUs;
    if (part == rings || part == uploadCopy || part == layerClear) {
      glowWall += wallUs;
      glowCpu += cpuUs;
    }
  }
  state.counters["glow_total_us"] = glowWall;
  state.counters["cpu_glow_total_us"] = glowCpu;
}

// What blending one pixel of a layer-like texture over the window costs on this renderer, for a
// transparent pixel and for a lit one, from whole-window copies of a texture made the way the
// literal layer makes its own. Every lit ring pixel of a frame must be blended by any glow layer,
// so the lit pixels of a scene times the lit cost is the least that its glow can cost.
void BlendCost(benchmark::State& state, bool lit) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 600, 600, 32, SDL_PIXELFORMAT_RGBA8888);
  SDL_FillRect(surface, nullptr, lit ? 0xFFFFFF80u : 0u);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(game.renderer, surface);
  const SDL_Rect whole{0, 0, 600, 600};
  for (auto _ : state) {
    clearToBlack();
    settle();
    const Clock::time_point start = Clock::now();
    SDL_RenderCopy(game.renderer, texture, nullptr, &whole);
    settle();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    SDL_RenderPresent(game.renderer);
  }
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(surface);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 600 * 600);

  if (lit) {
    setScene(sceneOf(40));
    drawGlowRings();
    const auto* pixels = static_cast<const uint32_t*>(game.glowSurface->pixels);
    int64_t litPixels = 0;
    for (int32_t i = 0; i < 600 * 600; ++i) litPixels += pixels[i] != 0 ? 1 : 0;
    clearGlowLayer();
    state.counters["lit_px_at_40_blocks"] = static_cast<double>(litPixels);
  }
}

// The process's resident memory now and at its peak, in KiB, from /proc/self/status.
void readResidentMemory(double& nowKib, double& peakKib) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) nowKib = std::stod(line.substr(6));
    if (line.rfind("VmHWM:", 0) == 0) peakKib = std::stod(line.substr(6));
  }
}

// Many frames of the busiest scene through runFrame, then the memory figures. Registered first,
// so the peak holds no more than start-up, the check against the reference and these frames;
// the run of 1,000 frames is the baseline that the longer run must not outgrow.
void LongRun(benchmark::State& state) {
  const auto frameCount = static_cast<int64_t>(state.range(0));
  const std::vector<Entity>& scene = sceneOf(40);
  double beforeKib = 0.0;
  double peakKib = 0.0;
  readResidentMemory(beforeKib, peakKib);
  for (auto _ : state) {
    for (int64_t i = 0; i < frameCount; ++i) {
      setScene(scene);
      runFrame();
    }
  }
  double afterKib = 0.0;
  readResidentMemory(afterKib, peakKib);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["frames"] = static_cast<double>(frameCount);
  state.counters["rss_before_kib"] = beforeKib;
  state.counters["rss_after_kib"] = afterKib;
  state.counters["peak_rss_kib"] = peakKib;
  state.counters["ru_maxrss_kib"] = static_cast<double>(usage.ru_maxrss);
}

// One play frame of the scene with nothing moving, left unpresented and read back.
std::vector<uint32_t> composedFrame(const GlowLayer& glow, const std::vector<Entity>& scene) {
  setScene(scene);
  game.frameSeconds = 0.0;
  clearToBlack();
  glow.drawRings();
  glow.show();
  drawScore();
  game.player.update(game.player);
  sweepBlocks();
  std::vector<uint32_t> pixels(600 * 600);
  const SDL_Rect whole{0, 0, 600, 600};
  SDL_RenderReadPixels(game.renderer, &whole, SDL_PIXELFORMAT_RGBA8888, pixels.data(), 600 * 4);
  glow.clear();
  SDL_RenderPresent(game.renderer);
  return pixels;
}

// The figures mean nothing if the two layers draw different frames: compares them on this
// renderer, the scenes growing and then shrinking (so that nothing the game's layer keeps from a
// busier frame may show in a quieter one), and says how many pixels differ.
std::string compareWithReference() {
  int64_t differing = 0;
  for (int32_t blocks : {0, 15, 40, 15, 0, 40}) {
    const std::vector<Entity>& scene = sceneOf(blocks);
    const std::vector<uint32_t> reference = composedFrame(referenceGlow, scene);
    const std::vector<uint32_t> drawn = composedFrame(gameGlow, scene);
    for (size_t i = 0; i < drawn.size(); ++i) differing += drawn[i] != reference[i] ? 1 : 0;
  }
  if (differing == 0) return "yes";
  std::fprintf(stderr, "quenly2_bench: %lld pixels differ from the literal glow layer\n",
               static_cast<long long>(differing));
  return "NO, " + std::to_string(differing) + " pixels differ";
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

bool openScreen() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "quenly2_bench: cannot start SDL: %s\n", SDL_GetError());
    return false;
  }
  game.window = SDL_CreateWindow("Quenly 2", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 600,
                                 600, SDL_WINDOW_SHOWN);
  if (game.window == nullptr) {
    std::fprintf(stderr, "quenly2_bench: cannot create the window: %s\n", SDL_GetError());
    return false;
  }
  // Headless on the dummy driver the software renderer is all there is; in a window, the one the
  // game gets.
  const bool headless = std::strcmp(SDL_GetCurrentVideoDriver(), "dummy") == 0;
  game.renderer = SDL_CreateRenderer(game.window, -1, headless ? SDL_RENDERER_SOFTWARE : 0);
  if (game.renderer == nullptr) {
    std::fprintf(stderr, "quenly2_bench: cannot create the renderer: %s\n", SDL_GetError());
    return false;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(game.renderer, &info);
  if (std::strncmp(info.name, "opengl", 6) == 0) {
    glFinishFn = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  }
  benchmark::AddCustomContext("video_driver", SDL_GetCurrentVideoDriver());
  benchmark::AddCustomContext("renderer", info.name);
  benchmark::AddCustomContext("cpu_model", cpuModel());
  createGlowLayer();
  game.player.update = updatePlayer;
  loadTextAssets();
  return true;
}

void closeScreen() {
  closeFonts();
  if (game.continueTexture != nullptr) SDL_DestroyTexture(game.continueTexture);
  if (game.scoreLabelTexture != nullptr) SDL_DestroyTexture(game.scoreLabelTexture);
  game.continueTexture = nullptr;
  game.scoreLabelTexture = nullptr;
  releaseGlowTextures();
  if (game.renderer != nullptr) SDL_DestroyRenderer(game.renderer);
  freeGlowSurface();
  if (game.window != nullptr) SDL_DestroyWindow(game.window);
  game.renderer = nullptr;
  game.window = nullptr;
  TTF_Quit();
  SDL_Quit();
}

void registerBenchmarks() {
  auto frameBenchmark = [](benchmark::internal::Benchmark* benchmark) {
    benchmark->UseRealTime()->Unit(benchmark::kMicrosecond);
  };
  benchmark::RegisterBenchmark("LongRun", LongRun)
      ->Arg(1000)
      ->Arg(100000)
      ->Iterations(1)
      ->Repetitions(1)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  frameBenchmark(benchmark::RegisterBenchmark("BareFrame", BareFrame));
  for (const bool lit : {false, true}) {
    benchmark::RegisterBenchmark(lit ? "BlendCost/lit" : "BlendCost/transparent", BlendCost, lit)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  for (int32_t blocks : sceneSizes) {
    const std::string suffix = "/blocks:" + std::to_string(blocks);
    frameBenchmark(
        benchmark::RegisterBenchmark(("SideBySide" + suffix).c_str(), SideBySide, blocks));
    frameBenchmark(benchmark::RegisterBenchmark(("GameFrame" + suffix).c_str(), GameFrame, blocks));
    for (const GlowLayer* glow : {&gameGlow, &referenceGlow}) {
      const std::string name = std::string("/") + glow->name + suffix;
      frameBenchmark(
          benchmark::RegisterBenchmark(("PlayFrame" + name).c_str(), PlayFrame, glow, blocks));
      frameBenchmark(
          benchmark::RegisterBenchmark(("GlowFrame" + name).c_str(), GlowFrame, glow, blocks));
      frameBenchmark(
          benchmark::RegisterBenchmark(("FrameParts" + name).c_str(), FrameParts, glow, blocks));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The game opens its fonts from the working directory; they are built beside it.
  if (chdir(QUENLY2_BUILD_DIR) != 0) {
    std::fprintf(stderr, "quenly2_bench: cannot enter %s; the score will not be drawn\n",
                 QUENLY2_BUILD_DIR);
  }
  if (!openScreen()) return 1;
  for (size_t i = 0; i < std::size(sceneSizes); ++i) scenes[i] = makeScene(sceneSizes[i]);
  benchmark::AddCustomContext("nproc", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
  benchmark::AddCustomContext("frames_identical_to_reference", compareWithReference());
  registerBenchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  closeScreen();
  return 0;
}
