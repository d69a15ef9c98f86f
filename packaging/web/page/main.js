// The page's one script, in the order its parts must start: the pad's key listeners before the
// loader's (and SDL's, which the game adds once loaded), the loader, then what only decorates the
// page or follows the game: gamepads, the fitted size, the wake lock and offline play.
import './sound.js';
import './pad.js';
import './loader.js';
import './gamepad.js';
import './fit.js';
import './awake.js';
import './offline.js';
