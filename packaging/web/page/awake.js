// Keeps the screen on during a game: a player who steers with a gamepad touches nothing the
// browser counts as activity, and a phone would dim and lock its screen mid-game. The game's frame
// driver tells the page when a game starts and when the game-over screen shows (a "quenly2-game"
// event, see src/platform/frames_web.cpp); the page holds a Screen Wake Lock from the one to the
// other. Where the browser has none, refuses it or the page's frame lacks the permission, the game
// plays as it would without.

let playing = false;
let lock = null;
let asking = false;

// Asks for the lock while a game is on and the page is shown (a hidden page is refused it, and
// the browser lets go of it when the page is hidden).
const hold = async () => {
  if (!playing || lock || asking || document.visibilityState !== 'visible') return;
  asking = true;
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
};

const letGo = () => {
  const held = lock;
  lock = null;
  if (held) held.release().catch(() => {});
};

window.addEventListener('quenly2-game', (event) => {
  playing = !event.detail.over;
  if (playing) hold(); else letGo();
});
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') hold();
});
