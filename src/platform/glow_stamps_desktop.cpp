// The desktop: the glow layer's changed tiles are uploaded every frame.
#include "platform/glow_stamps.h"

bool glowDrawnFromStamps() {
  return false;
}
