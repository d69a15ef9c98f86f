// The window's own icon, the desktop icon's drawing compiled into the game by the build.
#pragma once

#include <cstdint>

// Made by the build from the icon generator's output (the library quenly2_window_icon); read once
// by start-up, which hands a copy to SDL as the window's icon. Width and height are both
// windowIconSize; the pixels are bytes red, green, blue, alpha, row after row from the top.
extern const int windowIconSize;
extern const uint8_t windowIconPixels[];
