// Keeps the screen on during a game: a player who steers with a gamepad touches nothing the
// browser counts as activity, and a phone would dim and lock its screen mid-game. The game's frame
// driver tells the page when a game starts and when the game-over screen shows (a "quenly2-game"
// event, see src/platform/frames_web.cpp); the page holds a Screen Wake Lock from the one to the
// other, or until the game stops. Where the browser has none, refuses it or the page's frame lacks
// the permission, the game plays as it would without.

import {stopped} from './loader.js';

let playing = false;
let lock = null;
let asking = false;
// The game stopped mid-game: no game follows, however the page hears of one.
let gone = false;
// How often the page has come back to the front. A request still out then may be refused, or its
// lock let go, for the page hidden meanwhile; the page shown again while it was out asks again.
let shows = 0;

// Asks for the lock while a game is on and the page is shown (a hidden page is refused it, and
// the browser lets go of it when the page is hidden).
const hold = async () => {
  if (!playing || lock || asking || document.visibilityState !== 'visible') return;
  asking = true;
  const since = shows;
  try {
    const got = await navigator.wakeLock.request('screen');
    if (playing && !lock) {
      lock = got;
      got.addEventListener('release', () => {
        if (lock === got) lock = null;
      });
    } else {
      await got.release();
    }
  } catch (error) {
    // No wake lock here, or refused: the screen dims as the device's settings say.
  } finally {
    asking = false;
  }
  if (shows !== since) hold();
};

const letGo = () => {
  const held = lock;
  lock = null;
  if (held) held.release().catch(() => {});
};

window.addEventListener('quenly2-game', (event) => {
  playing = !event.detail.over && !gone;
  if (playing) hold(); else letGo();
});
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState !== 'visible') return;
  ++shows;
  hold();
});
// A game that stopped mid-game (the page says so) never reaches its game-over screen.
stopped.then(() => {
  gone = true;
  playing = false;
  letGo();
});
