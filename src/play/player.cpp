// The player's square: moved by W, A, S and D, drawn, and counted into the score once a frame.
#include "play/player.h"

#include "platform/keyboard.h"

namespace {

constexpr float kFieldSize = 600.0f;
constexpr double kPlayerSpeed = 500.0;  // pixels per second, on each axis

}  // namespace

int32_t updatePlayer(Entity& player) {
  // The edges are tested on the position before the move and the position is never clamped, so
  // one long step may carry the square past an edge; the next call then finds that edge blocked.
  bool upBlocked = false;
  bool downBlocked = false;
  bool leftBlocked = false;
  bool rightBlocked = false;
  if (player.y <= 0.0f) {
    upBlocked = true;
  } else if (static_cast<float>(player.h) + player.y >= kFieldSize) {
    downBlocked = true;
  }
  if (player.x <= 0.0f) {
    leftBlocked = true;
  } else if (static_cast<float>(player.w) + player.x >= kFieldSize) {
    rightBlocked = true;
  }

  const double step = game.frameSeconds * kPlayerSpeed;

  // "w" beats "s" and "d" beats "a"; the losing key is only asked when the winner did not move.
  if (isCharKeyDown('w') && !upBlocked) {
    player.y = static_cast<float>(static_cast<double>(player.y) - step);
  } else if (isCharKeyDown('s') && !downBlocked) {
    player.y = static_cast<float>(static_cast<double>(player.y) + step);
  }
  if (isCharKeyDown('d') && !rightBlocked) {
    player.x = static_cast<float>(static_cast<double>(player.x) + step);
  } else if (isCharKeyDown('a') && !leftBlocked) {
    player.x = static_cast<float>(static_cast<double>(player.x) - step);
  }

  // No blend mode is set, so the zero alpha is ignored and the square is opaque.
  SDL_SetRenderDrawColor(game.renderer, 0, 0, 255, 0);
  const SDL_Rect rect{static_cast<int>(player.x), static_cast<int>(player.y), player.w, player.h};
  SDL_RenderFillRect(game.renderer, &rect);

  game.score = wrappingAdd(game.score, 1);
  return 0;
}
