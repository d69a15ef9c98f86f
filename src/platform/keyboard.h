// Where the game learns whether a key is held down; the build links one implementation.
#pragma once

// Is the key that types this lower-case character down at this instant? Read from the live
// keyboard state, looked up afresh every time, consuming no events; a gamepad that steers that way
// holds the key too. Called by updatePlayer.
bool isCharKeyDown(char character);
