// The one process-wide record of everything in the game that lives longer than a frame.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct Entity;

// An entity's per-frame behaviour. Receives the entity, may change any of its fields, and
// returns nonzero to ask for its removal from `blocks`.
using EntityUpdateFn = int32_t (*)(Entity& entity);

// The player and every falling block. Copied by value; `expired` and `hit` are never cleared
// once set and are only used on blocks.
struct Entity {
  float x = 0.0f;
  float y = 0.0f;
  int32_t w = 0;
  int32_t h = 0;
  EntityUpdateFn update = nullptr;
  bool expired = false;
  bool hit = false;
};

// Shared between the main thread and the spawner thread: `blocks` (only under `blocksMutex`),
// `gameOver`, `quitRequested` and `spawnIntervalMs`, which only the main thread writes.
// Everything else belongs to the main thread alone.
struct GameState {
  std::atomic<bool> gameOver{true};
  std::atomic<bool> quitRequested{false};
  std::atomic<int32_t> spawnIntervalMs{100};
  int32_t fallSpeed = 200;
  Entity player{300.0f, 300.0f, 20, 20, nullptr, false, false};
  int32_t score = 0;
  float rampTimer = 0.0f;
  double frameSeconds = 0.0;
  uint64_t prevCounter = 0;
  // Taken when the program loads, so the first frame's duration covers all of start-up.
  uint64_t nowCounter = SDL_GetPerformanceCounter();
  std::vector<Entity> blocks;
  std::mutex blocksMutex;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* glowSurface = nullptr;
  Mix_Music* music = nullptr;
  TTF_Font* labelFont = nullptr;
  TTF_Font* scoreFont = nullptr;
  SDL_Texture* continueTexture = nullptr;
  SDL_Texture* scoreLabelTexture = nullptr;
};

extern GameState game;

// Counters such as `score` and `fallSpeed` grow without bound in a long enough game; they wrap
// around in two's complement instead of overflowing into undefined behaviour.
inline int32_t wrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
