// The text the game shows: the running score during play and the three lines of the game-over
// screen.
#pragma once

// Called once by start-up after the font library is up and the renderer exists: opens both fonts
// and makes the two label textures (their surfaces are freed at once). A font that cannot be opened
// gets one line on standard error; the text that needs it is then left out, and play goes on.
void loadTextAssets();

// Second step of every play frame: the current score, stretched to the top-left corner. The
// score's texture lives only within this call.
void drawScore();

// First step of every game-over frame: "Click to continue", "Your Score " and the score.
void drawGameOverScreen();

// Called by shutdown before the font library stops: closes both fonts. The label textures are
// destroyed by shutdown itself.
void closeFonts();
