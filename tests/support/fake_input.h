// Keys and a mouse button that a test holds down, standing in for the real keyboard and mouse.
#pragma once

#include <string>

// Holds down exactly the keys that type these characters; every other key is up.
void holdKeys(const std::string& characters);

// Holds the left mouse button down or lets it go.
void holdLeftButton(bool down);
