// A gamepad in the page: a pad with the standard mapping, as the browser lists it through
// navigator.getGamepads, starts a game with its A button and steers with its d-pad and its left
// stick; the controls line mentions it once it is there.
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  SITE, evaluate, inBrowser, keep, openGame, own, shot, step, stillSquare, waitFor,
} from './lib/browser.mjs';
import {
  findPlayer, samePixels, showsGameOver, showsGameOverText, showsPlay,
} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

// The pad, put into the page before its own scripts run: plain objects shaped as the Gamepad API's,
// which the test presses and pushes through window.quenly2Pad. Its timestamp moves on every look,
// as a real pad's does when its state changes, so the game reads its buttons afresh each frame.
const PAD = `(() => {
  const buttons = Array.from({length: 17}, () => ({pressed: false, touched: false, value: 0}));
  const axes = [0, 0, 0, 0];
  const pad = {
    id: 'Test pad (STANDARD GAMEPAD Vendor: 0000 Product: 0000)', index: 0, connected: true,
    mapping: 'standard', buttons, axes, get timestamp() { return performance.now(); },
  };
  Object.defineProperty(Navigator.prototype, 'getGamepads', {
    configurable: true, value: () => [pad, null, null, null],
  });
  window.quenly2Pad = {
    press: (index, down) => { buttons[index].pressed = down; buttons[index].value = down ? 1 : 0; },
    push: (x, y) => { axes[0] = x; axes[1] = y; },
    letGo: () => {
      for (const button of buttons) { button.pressed = false; button.value = 0; }
      axes.fill(0);
    },
  };
})();`;

// The standard mapping's buttons.
const A = 0;
const UP = 12;
const DOWN = 13;
const LEFT = 14;
const RIGHT = 15;

// What is held, and the way the square must go: dx and dy are -1, 0 or 1.
const CASES = [
  {what: 'd-pad right', button: RIGHT, dx: 1, dy: 0},
  {what: 'd-pad left', button: LEFT, dx: -1, dy: 0},
  {what: 'd-pad down', button: DOWN, dx: 0, dy: 1},
  {what: 'd-pad up', button: UP, dx: 0, dy: -1},
  {what: 'left stick right', stick: [1, 0], dx: 1, dy: 0},
  {what: 'left stick up', stick: [0, -0.8], dx: 0, dy: -1},
  {what: 'left stick down and left', stick: [-0.9, 0.9], dx: -1, dy: 1},
  {what: 'left stick under half its travel', stick: [0.4, -0.4], dx: 0, dy: 0},
];
// How far the square goes before the hold ends: far enough to tell its way, short of any edge from
// the middle of the playfield.
const DISTANCE = 30;
// How many games a block may end during a case before the test gives up.
const TRIES = 12;

const hold = (session, c) => evaluate(session, (button, stick) => {
  window.quenly2Pad.letGo();
  if (button !== null) window.quenly2Pad.press(button, true);
  if (stick) window.quenly2Pad.push(stick[0], stick[1]);
}, c.button ?? null, c.stick ?? null);
const letGo = (session) => evaluate(session, () => window.quenly2Pad.letGo());

// Presses A until play shows, then lets go; the first picture of play, or null.
async function startWithA(session) {
  await evaluate(session, (a) => window.quenly2Pad.press(a, true), A);
  try {
    return await waitFor(session, (p) => showsPlay(p) && findPlayer(p) !== null, 30);
  } finally {
    await letGo(session);
  }
}

// Held where the square must not move: pictures until `frames` of them have shown new frames (the
// score and the blocks change in each), or the square moved; the last of them.
async function stillThrough(session, from, frames) {
  let previous = await shot(session);
  for (let changed = 0; changed < frames;) {
    const picture = await shot(session);
    if (showsGameOver(picture)) return picture;
    const at = findPlayer(picture);
    if (at && (at.x !== from.x || at.y !== from.y)) return picture;
    if (!samePixels(picture, previous)) ++changed;
    previous = picture;
  }
  return previous;
}

test('a standard gamepad starts a game with A and steers with its d-pad and left stick', async (t) => {
  await inBrowser('gamepad', async (session) => {
    await session.page.evaluateOnNewDocument(PAD);
    const server = own(session, await serveFolder(SITE));
    await openGame(session, server.url);
    assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');

    await t.test('the controls line mentions the pad', () => step(session, 'controls', async () => {
      const words = await evaluate(session, () => new Promise((done) => {
        const look = () => {
          const text = document.getElementById('controls').innerText;
          if (/gamepad/i.test(text)) done(text); else setTimeout(look, 50);
        };
        look();
      }));
      assert.match(words, /A or Start/);
    }));

    await t.test('A starts a game', () => step(session, 'start', async () => {
      assert.ok(await startWithA(session), 'holding A did not start a game');
    }));

    for (const c of CASES) {
      await t.test(c.what, () => step(session, c.what, async () => {
        let outcome = null;
        for (let attempt = 1; attempt <= TRIES && !outcome; ++attempt) {
          if (showsGameOver(await shot(session))) {
            assert.ok(await startWithA(session), 'holding A did not start a new game');
          }
          const from = await stillSquare(session);
          if (!from) continue;
          await hold(session, c);
          let seen;
          try {
            seen = c.dx || c.dy ? await waitFor(session, (p) => {
              if (showsGameOver(p)) return true;
              const at = findPlayer(p);
              return at !== null && Math.max(Math.abs(at.x - from.x), Math.abs(at.y - from.y)) >=
                                        DISTANCE;
            }, 30) : await stillThrough(session, from, 5);
          } finally {
            await letGo(session);
          }
          assert.ok(seen, 'the square did not move while the pad was held');
          if (showsGameOver(seen)) continue;
          keep(session, 'moved', seen);
          outcome = {from, to: findPlayer(seen)};
        }
        assert.ok(outcome, `in ${TRIES} games a block ended each before the check was done`);
        const {from, to} = outcome;
        const way = (a, b) => Math.sign(b - a);
        assert.deepEqual({dx: way(from.x, to.x), dy: way(from.y, to.y)}, {dx: c.dx, dy: c.dy},
                         `the square went from (${from.x}, ${from.y}) to (${to.x}, ${to.y})`);
        // Let go, it stands still again (unless a block ends the game first).
        await stillSquare(session);
      }));
    }
  });
});
