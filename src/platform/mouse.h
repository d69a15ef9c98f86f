// Where the game learns whether the left mouse button is down; the build links one implementation.
#pragma once

// Is the left mouse button down, as of the events drained so far? Called by runGameOverFrame.
bool isLeftButtonDown();
