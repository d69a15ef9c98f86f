// Keys and a mouse button that a test holds down, standing in for the real keyboard and mouse.
#pragma once

#include <string>

// Holds down exactly the keys that type these characters; every other key is up.
void holdKeys(const std::string& characters);

// Holds the left mouse button down or lets it go.
void holdLeftButton(bool down);

// Ends the game's frame loop, as closing the window does, once the game has asked about the keys
// `questions` times from now on. Only play frames ask about keys, so a test can drive a whole run
// of the game through runGame and know that it reached play. Zero or less never ends it.
void requestQuitAfterKeyQuestions(int questions);
