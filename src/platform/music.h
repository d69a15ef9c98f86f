// What the game's music file needs before start-up opens it: nothing on the desktop, whose build
// places quenly2.wav beside the game; in the browser, the downloaded compressed track turned into
// that file. The build links one implementation.
#pragma once

// Called once by main before start-up, on the game's thread. Leaves quenly2.wav in the working
// folder where it can be made; any failure leaves the game to play in silence, as a missing track
// does.
void prepareMusic();
