// Which key events reach the game: W, A, S and D, by the key they type or by where they sit on the
// keyboard, pressed alone. Shared by the loader, which keeps every other key event from SDL, and
// the pad, which counts as held by the keyboard only the presses that SDL hears.

const gameKeys = new Set(['w', 'a', 's', 'd', 'KeyW', 'KeyA', 'KeyS', 'KeyD']);

// A press or a repeat with Ctrl, Alt or Meta is the browser's (reload, find, zoom) and never the
// game's. Every release of a game key reaches SDL, whatever is held with it: a key pressed alone
// and let go with Ctrl held must not stay held in the game.
export const reachesGame = (event) => {
  const forGame = gameKeys.has(event.code) || gameKeys.has(String(event.key).toLowerCase());
  const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
  return forGame && (plain || event.type === 'keyup');
};
