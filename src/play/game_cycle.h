// The cycle between play and the game-over screen, and the difficulty that rises during play.
#pragma once

// Called only by sweepBlocks, with `blocksMutex` held, when it meets a block that has hit the
// player. Switches to the game-over screen from the next frame on, puts the player back in the
// middle, empties `blocks`, resets the spawn interval and fall speed, and pauses the music.
// `score` and `rampTimer` stay.
void endGame();

// Called by runGameOverFrame when the left mouse button is down. Resets `score`, switches to
// play from the next frame on and plays the music from its start, looping.
void startGame();

// Called by runPlayFrame once per play frame, after sweepBlocks (also in the frame that ended
// the game). Gathers play time and, once 2 seconds have gathered, makes the blocks come more
// often and fall faster; the excess time is dropped.
void advanceDifficulty();
