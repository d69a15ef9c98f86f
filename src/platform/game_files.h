// Where the game finds its music and fonts: in the working folder, made the folder they lie in
// where the game may be started from anywhere; the build links one implementation.
#pragma once

// Called first by main, before anything opens a file. Start-up opens quenly2.wav and the two fonts
// by their bare names, so from then on the working folder must be the one that holds them. Where
// the game is always started in that folder (from the build folder, by the Debian package's
// launcher, from the Windows zip or shortcut, in the browser's file system) this does nothing.
// Where it is not, it changes to the folder of the game's binary, beside which they lie; if that
// cannot be done the game stays where it was started, silently, and plays without what it finds
// missing there.
void findGameFiles();
