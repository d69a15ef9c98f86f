// The browser: the glow is drawn from ring stamps kept by WebGL.
#include "platform/glow_stamps.h"

bool glowDrawnFromStamps() {
  return true;
}
