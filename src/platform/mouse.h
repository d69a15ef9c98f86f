// Where the game learns whether the left mouse button is down; the build links one implementation.
#pragma once

// Is the left mouse button down, as of the events drained so far? A gamepad's South or Start button
// held counts as the button. Called by runGameOverFrame.
bool isLeftButtonDown();
