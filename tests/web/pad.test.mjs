// The steering pad never leaves a key stuck: a second finger on the pad itself changes nothing, a
// pad hidden under a finger forgets that finger, a finger whose end the browser lost lets go when
// the next one comes down, on the pad or on the game, and a game key held with Ctrl or Alt (which
// the game never hears) does not keep the pad's press of that key from the game. What the game
// hears is what reaches the window after the page's own listeners: the presses and releases of W,
// A, S and D, in order. In Chromium (a phone's screen emulated) and Firefox (fingers over WebDriver
// BiDi); the page is told a touch screen is its only pointer, and later that a mouse came, by the
// test's stand-in for the two media queries the pad reads.
import assert from 'node:assert/strict';
import test from 'node:test';

import {ENGINE, SITE, evaluate, inBrowser, openGame, own, step} from './lib/browser.mjs';
import {showsGameOver} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';
import {
  UPRIGHT, canvasMiddle, fingerDown, padPoint, pageLayout, stillSquare, tap, twoFrames,
  waitForGame,
} from './lib/touch.mjs';

// How many games a block may end before the square is seen standing still.
const TRIES = 6;

// Put in before the page's scripts: "(pointer: coarse)" and "(any-pointer: fine)" answer as the
// test says (a touch screen alone, until window.quenly2Pointers(true) brings a mouse), and every
// press and release of a game key that reaches the window is written down in window.quenly2Heard.
const STAND_INS = `(() => {
  const real = window.matchMedia.bind(window);
  const matches = {'(pointer: coarse)': true, '(any-pointer: fine)': false};
  const lists = {};
  window.matchMedia = (query) => {
    if (!(query in matches)) return real(query);
    if (!lists[query]) {
      lists[query] = new EventTarget();
      Object.defineProperty(lists[query], 'media', {value: query});
      Object.defineProperty(lists[query], 'matches', {get: () => matches[query]});
    }
    return lists[query];
  };
  window.quenly2Pointers = (mouse) => {
    matches['(pointer: coarse)'] = !mouse;
    matches['(any-pointer: fine)'] = mouse;
    for (const list of Object.values(lists)) list.dispatchEvent(new Event('change'));
  };
  window.quenly2Heard = [];
  const LETTERS = {KeyW: 'w', KeyA: 'a', KeyS: 's', KeyD: 'd'};
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (event) => {
      if (LETTERS[event.code] && !event.repeat) {
        window.quenly2Heard.push(type + ' ' + LETTERS[event.code]);
      }
    });
  }
  // The next end or cancel of a touch never reaches the page's listeners, as when the browser
  // loses it: window.quenly2LoseNextEnd().
  let lose = false;
  window.quenly2LoseNextEnd = () => { lose = true; };
  for (const type of ['touchend', 'touchcancel']) {
    window.addEventListener(type, (event) => {
      if (!lose) return;
      lose = false;
      event.stopImmediatePropagation();
    }, true);
  }
})();`;

// What the pad holds and what the game has heard since the last look.
async function since(session) {
  await twoFrames(session);
  return evaluate(session, () => {
    const heard = window.quenly2Heard.splice(0);
    return {held: document.getElementById('pad').dataset.held, heard};
  });
}

// Lifts every finger and key a case left down, whatever failed.
async function cleanUp(session, fingers, keys = []) {
  for (const finger of fingers) await finger?.end().catch(() => {});
  for (const key of keys.reverse()) await session.page.keyboard.up(key).catch(() => {});
  await evaluate(session, () => window.quenly2Pointers(false));
  await since(session);
}

test('the pad leaves no key stuck', async (t) => {
  await inBrowser('pad', async (session) => {
    await session.page.evaluateOnNewDocument(STAND_INS);
    if (ENGINE === 'chromium') await session.page.setViewport(UPRIGHT);
    const server = own(session, await serveFolder(SITE));
    await openGame(session, server.url);
    assert.ok((await pageLayout(session)).touch, 'the page shows no pad on a touch screen');
    await since(session);

    await t.test('a second finger on the pad itself while the first holds it changes nothing',
                 () => step(session, 'second finger on the pad', async () => {
      const left = await padPoint(session, 'a');
      const right = await padPoint(session, 'd');
      const up = await padPoint(session, 'w');
      let first = null;
      let second = null;
      try {
        first = await fingerDown(session, left.x, left.y);
        assert.deepEqual(await since(session), {held: 'a', heard: ['keydown a']});
        second = await fingerDown(session, right.x, right.y);
        assert.deepEqual(await since(session), {held: 'a', heard: []},
                         'the second finger on the pad steered');
        await second.end();
        second = null;
        assert.deepEqual(await since(session), {held: 'a', heard: []},
                         'the second finger\'s lift let go of the first\'s keys');
        await first.move(up.x, up.y);
        assert.deepEqual(await since(session), {held: 'w', heard: ['keyup a', 'keydown w']},
                         'the first finger no longer steers');
        await first.end();
        first = null;
        assert.deepEqual(await since(session), {held: '', heard: ['keyup w']});
      } finally {
        await cleanUp(session, [second, first]);
      }
    }));

    await t.test('the pad hidden under a finger forgets it: its moves press nothing, and the next ' +
                 'finger steers', () => step(session, 'hidden mid-touch', async () => {
      const left = await padPoint(session, 'a');
      const right = await padPoint(session, 'd');
      let first = null;
      let second = null;
      try {
        first = await fingerDown(session, left.x, left.y);
        assert.deepEqual(await since(session), {held: 'a', heard: ['keydown a']});
        // A mouse comes (a keyboard cover with a touchpad): the pad goes, and lets go.
        await evaluate(session, () => window.quenly2Pointers(true));
        const hidden = await since(session);
        assert.equal((await pageLayout(session)).pad, null, 'the pad still shows');
        assert.deepEqual(hidden, {held: '', heard: ['keyup a']});
        await first.move(right.x, right.y);
        assert.deepEqual(await since(session), {held: '', heard: []},
                         'the finger steered with no pad on the screen');
        await evaluate(session, () => window.quenly2Pointers(false));
        assert.deepEqual(await since(session), {held: '', heard: []});
        second = await fingerDown(session, right.x, right.y);
        assert.deepEqual(await since(session), {held: 'd', heard: ['keydown d']},
                         'the pad still follows the finger it had when it was hidden');
        await second.end();
        second = null;
        assert.deepEqual(await since(session), {held: '', heard: ['keyup d']});
      } finally {
        await cleanUp(session, [second, first]);
      }
    }));

    await t.test('a new finger on the pad lifts one whose end the browser lost',
                 () => step(session, 'lost end', async () => {
      const left = await padPoint(session, 'a');
      const right = await padPoint(session, 'd');
      let second = null;
      try {
        const first = await fingerDown(session, left.x, left.y);
        assert.deepEqual(await since(session), {held: 'a', heard: ['keydown a']});
        await evaluate(session, () => window.quenly2LoseNextEnd());
        await first.end();
        assert.deepEqual(await since(session), {held: 'a', heard: []},
                         'the lost end reached the pad after all');
        second = await fingerDown(session, right.x, right.y);
        assert.deepEqual(await since(session), {held: 'd', heard: ['keyup a', 'keydown d']},
                         'the pad still holds the finger that left the screen');
        await second.end();
        second = null;
        assert.deepEqual(await since(session), {held: '', heard: ['keyup d']});
      } finally {
        await cleanUp(session, [second]);
      }
    }));

    await t.test('a tap on the game lifts a pad finger whose end the browser lost: the game it ' +
                 'starts does not steer', () => step(session, 'lost end, tap on the game',
                                                   async () => {
      const left = await padPoint(session, 'a');
      const hub = await padPoint(session, 'a', 0);
      let still = null;
      try {
        for (let attempt = 1; attempt <= TRIES && !still; ++attempt) {
          assert.ok(await waitForGame(session, showsGameOver), 'the game did not end');
          const first = await fingerDown(session, left.x, left.y);
          assert.deepEqual(await since(session), {held: 'a', heard: ['keydown a']});
          await evaluate(session, () => window.quenly2LoseNextEnd());
          await first.end();
          assert.deepEqual(await since(session), {held: 'a', heard: []},
                           'the lost end reached the pad after all');
          const middle = await canvasMiddle(session);
          await tap(session, middle.x, middle.y);
          assert.deepEqual(await since(session), {held: '', heard: ['keyup a']},
                           'the pad still holds the finger that left the screen');
          // The tap started a game, its square in the middle: no key holds it, so it stays there.
          still = await stillSquare(session);
          if (!still) console.log('a block ended the game before its square was seen; again');
        }
      } finally {
        // A lost finger still held is lifted by a finger on the pad's middle, which holds nothing.
        if ((await since(session)).held !== '') {
          await cleanUp(session, [await fingerDown(session, hub.x, hub.y)]);
        }
      }
      assert.ok(still, `in ${TRIES} games a block ended each before its square was seen`);
      assert.deepEqual(still, {x: 300, y: 300}, 'the square of the new game was steered');
    }));

    // A game key pressed with a modifier stays the browser's: the game never hears it, so the
    // pad's press of that key must reach the game.
    const CHORDS = [
      {modifier: 'Control', key: 'a', way: 'a'},
      {modifier: 'Alt', key: 'w', way: 'w'},
    ];
    for (const chord of CHORDS) {
      await t.test(`${chord.modifier}+${chord.key.toUpperCase()} held does not keep the pad's ` +
                   `${chord.key.toUpperCase()} from the game`,
                   () => step(session, `${chord.modifier} ${chord.key}`, async () => {
        const point = await padPoint(session, chord.way);
        const keys = [];
        let finger = null;
        try {
          for (const key of [chord.modifier, chord.key]) {
            await session.page.keyboard.down(key);
            keys.push(key);
          }
          assert.deepEqual((await since(session)).heard, [],
                           `the game heard ${chord.modifier}+${chord.key}`);
          finger = await fingerDown(session, point.x, point.y);
          assert.deepEqual(await since(session),
                           {held: chord.way, heard: [`keydown ${chord.key}`]},
                           'the pad\'s press did not reach the game');
          await finger.end();
          finger = null;
          assert.deepEqual(await since(session), {held: '', heard: [`keyup ${chord.key}`]});
        } finally {
          await cleanUp(session, [finger], keys);
        }
      }));
    }
  });
});
