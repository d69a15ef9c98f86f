// What the connected gamepads hold, in the terms the game asks about: the keys W, A, S and D, and
// the button that starts a game. The keyboard and mouse answers of src/platform/ ask here too, so
// the game's rules never learn that a pad exists.
#pragma once

// Called once by startUp, after the libraries the game needs have started: starts SDL's
// game-controller subsystem and takes every pad already connected. A failure to start says so in
// one line on standard error, and the game plays by keyboard and mouse alone. From then on a pad
// plugged in is taken, and one pulled out is let go, at the next question asked of the pads.
void startGamepads();

// Called once by shutDown, before SDL stops: lets go of every pad and stops the subsystem. Nothing
// happens when startGamepads did not start it.
void stopGamepads();

// Does any connected pad hold the way that the key typing this lower-case character steers ("w"
// up, "a" left, "s" down, "d" right)? Its d-pad does, and so does its left stick pushed past half
// its travel on that axis, so a diagonal holds two. Called by isCharKeyDown on the main thread,
// after the frame's event drain has brought the pads' state up to date.
bool gamepadHoldsKey(char character);

// Does any connected pad hold its South button (A on most pads) or Start? Called by
// isLeftButtonDown on the main thread.
bool gamepadHoldsStartButton();
