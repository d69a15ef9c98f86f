// The game on a phone or a tablet: in Chromium with a phone's screen emulated (touch only, three
// device pixels a pixel), the page fitted upright and on its side with nothing to scroll, no pinch
// or swipe moving it, and what a home screen needs from the web app manifest; in Chromium and in
// Firefox (its fingers sent over WebDriver BiDi, the page told with ?touch), a tap starting a game
// with its music and the steering pad: each of its eight ways, a slide changing the way, a lift or
// a cancelled touch stopping the square, a second finger changing nothing, and the keyboard beside
// it. Then, in Chromium, that the page asks for its sound to be ambient where the browser has
// navigator.audioSession, and lets the sound out on the end of a tap, the lift of a pointer and a
// key, which a driver's own input cannot show (its script calls count as a gesture), and when the
// page comes back to the front.
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  ENGINE, SITE, evaluate, inBrowser, keep, nowSeconds, openGame, own, pressKey, releaseKey,
  sleep, soundLevels, step,
} from './lib/browser.mjs';
import {findPlayer, showsGameOver, showsGameOverText, showsPlay} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';
import {
  ON_ITS_SIDE, PATIENCE, UPRIGHT, WAYS, canvasMiddle, emulate, fingerDown, gameShot, inPlay,
  inView, padPoint, pageLayout, pageMoved, stillSquare, tap, twoFrames, waitForGame,
} from './lib/touch.mjs';

const CHROMIUM = ENGINE === 'chromium';
const ONLY_CHROMIUM = !CHROMIUM && 'these checks drive Chromium\'s DevTools protocol';

// How many games a block may end in the middle of a check before the test gives up.
const TRIES = 12;
// The eight ways in an order that keeps the square about the middle, away from the top edge
// where the blocks come in: each way is followed by its opposite.
const WAY_ORDER = ['d', 'a', 's', 'w', 'sd', 'wa', 'sa', 'wd'];
// Where the square stops at the far edges: x or y of its top-left corner.
const FAR_EDGE = 580;

const sign = (value) => Math.sign(value);
const spot = (square) => (square ? `(${square.x}, ${square.y})` : 'out of sight');

// The page is as the game left it: not scrolled, not zoomed, no larger than the screen.
async function assertPageStill(session, after) {
  assert.deepEqual(await pageMoved(session), [], `the page moved after ${after}`);
}

// What the pad shows: the way its script holds and the ways whose wedge and arrow are lit.
function padShows(session) {
  return evaluate(session, () => ({
    held: document.getElementById('pad').dataset.held,
    lit: [...new Set([...document.querySelectorAll('#pad .held')].map((part) => part.dataset.way))],
  }));
}

// Runs `attempt()` until it gives an outcome (anything but null), in a new game each time a block
// ended the game or left the check without an answer; fails after TRIES.
async function inSomeGame(what, attempt) {
  for (let count = 1; count <= TRIES; ++count) {
    const outcome = await attempt();
    if (outcome !== null) return outcome;
    console.log(`${what}: no answer in that game (a block ended it, or the square reached an ` +
                'edge too soon); again in a new game');
  }
  assert.fail(`${what}: in ${TRIES} games a block ended each before the check was done`);
}

// A finger on the pad toward `way` for two refreshes, then lifted; where the square then stands
// still, or null when a block ended the game.
async function nudge(session, way) {
  const point = await padPoint(session, way);
  const finger = await fingerDown(session, point.x, point.y);
  try {
    await twoFrames(session);
  } finally {
    await finger.end();
  }
  return stillSquare(session);
}

// Brings the square standing at `square` to within 150 pixels of the middle on either axis, with
// short pushes of the pad: a check then has room every way. Null when a block ended the game.
async function towardMiddle(session, square) {
  for (let push = 0; square && push < 40; ++push) {
    const dx = 300 - square.x;
    const dy = 300 - square.y;
    if (Math.abs(dx) <= 150 && Math.abs(dy) <= 150) return square;
    const way = (dy < -100 ? 'w' : dy > 100 ? 's' : '') + (dx > 100 ? 'd' : dx < -100 ? 'a' : '');
    square = await nudge(session, way);
  }
  if (!square) return null;
  throw new Error(`40 pushes of the pad did not bring the square from ${spot(square)} to the middle`);
}

// A finger on the pad toward `way` for two refreshes, then lifted (or, with `touchScreen`, put
// down and taken away by its own down(x, y) and end()). Returns where the square stood before and where it stands after, and what the
// pad showed meanwhile; null when a block ended the game.
async function steerOnce(session, way, touchScreen = null) {
  const play = await inPlay(session);
  // A new game's square stands still in the middle; one that has been steered is brought back.
  const before = play.fresh && play.square ? play.square
                                            : await towardMiddle(session, await stillSquare(session));
  if (!before) return null;
  const point = await padPoint(session, way);
  const finger = touchScreen ? await touchScreen.down(point.x, point.y)
                             : await fingerDown(session, point.x, point.y);
  let shown;
  try {
    await twoFrames(session);
    shown = await padShows(session);
  } finally {
    await finger.end();
  }
  const released = await padShows(session);
  const after = await stillSquare(session);
  // A frame long enough on a busy machine carries the square to an edge within the two refreshes:
  // whether the lift stopped it cannot be told there.
  if (!after || after.x <= 0 || after.y <= 0 || after.x >= FAR_EDGE || after.y >= FAR_EDGE) {
    return null;
  }
  return {before, after, shown, released};
}

function assertSteered(way, {before, after, shown, released}) {
  const {dx, dy} = WAYS[way];
  const trace = `the square went from ${spot(before)} to ${spot(after)}`;
  assert.equal(shown.held, way, `the pad held "${shown.held}", not "${way}"`);
  assert.deepEqual(shown.lit, [way], `the pad lit ${JSON.stringify(shown.lit)}`);
  assert.equal(sign(after.x - before.x), dx, `wrong way across: ${trace}`);
  assert.equal(sign(after.y - before.y), dy, `wrong way up or down: ${trace}`);
  // Held for a few frames it moves a few steps: stopped before any edge, it was let go.
  assert.ok(after.x > 0 && after.x < FAR_EDGE && after.y > 0 && after.y < FAR_EDGE,
            `the square did not stop once the pad was let go: ${trace}`);
  assert.equal(released.held, '', 'the pad still holds keys after the finger went');
  assert.deepEqual(released.lit, [], 'the pad is still lit after the finger went');
}

// The music as the tap on the page hears it: the loudest context and every context's state.
async function music(session) {
  const contexts = await soundLevels(session);
  return {level: Math.max(0, ...contexts.map((c) => c.level)),
          states: contexts.map((c) => c.state).join(', ') || 'no audio context'};
}

test('on a touch screen a tap plays with its music, the pad steers all eight ways, and the page ' +
     'fits a phone upright and on its side', async (t) => {
  await inBrowser('touch', async (session) => {
    const server = own(session, await serveFolder(SITE));
    // A phone is told by its touch screen alone; Firefox here has a mouse, so the address says it.
    if (CHROMIUM) {
      await session.page.setViewport(UPRIGHT);
      await openGame(session, server.url);
      await emulate(session, UPRIGHT);
    } else {
      await openGame(session, `${server.url}?touch`);
    }
    const opening = await waitForGame(session, showsGameOverText);
    assert.ok(opening, 'the three lines of the game-over screen never showed');
    let upright = null;

    await t.test('upright, the game is as wide as the screen allows with the pad below it, all in ' +
                 'view', {skip: ONLY_CHROMIUM}, () => step(session, 'upright', async () => {
      upright = await pageLayout(session);
      const {canvas, pad, viewport} = upright;
      assert.ok(upright.touch, 'the page did not take the phone for a touch screen');
      assert.equal(canvas.w, canvas.h, 'the canvas is not square');
      assert.ok(canvas.w >= 340, `the canvas is ${canvas.w} pixels, under 340`);
      assert.equal(canvas.w, viewport.w - 16, 'the canvas is not the screen\'s width less margins');
      assert.ok(pad && pad.w >= 150 && pad.h >= 150, `the pad is ${JSON.stringify(pad)}`);
      assert.ok(pad.y >= canvas.y + canvas.h, 'the pad is not below the game');
      for (const part of ['header', 'canvas', 'pad', 'controls']) {
        assert.ok(inView(upright[part], viewport),
                  `the ${part} at ${JSON.stringify(upright[part])} is not wholly in view`);
      }
      assert.match(upright.controlsText, /tap to play · steer with the pad/);
      assert.doesNotMatch(upright.controlsText, /click|keyboard|cannot/,
                          'the controls line speaks of keys or a mouse');
      await assertPageStill(session, 'opening');
      // What keeps the page still under the fingers, and clear of a notch.
      const page = await evaluate(session, () => ({
        viewport: document.querySelector('meta[name=viewport]').content,
        canvas: getComputedStyle(document.getElementById('canvas')).touchAction,
        pad: getComputedStyle(document.getElementById('pad')).touchAction,
        body: getComputedStyle(document.body).touchAction,
        overscroll: getComputedStyle(document.body).overscrollBehaviorY,
        select: getComputedStyle(document.body).userSelect,
      }));
      assert.match(page.viewport, /viewport-fit=cover/);
      assert.deepEqual(page, {...page, canvas: 'none', pad: 'none', body: 'none',
                              overscroll: 'none', select: 'none'});
    }));

    await t.test('on its side, the game is as tall as the screen allows with the pad beside it, ' +
                 'and upright again it is as before', {skip: ONLY_CHROMIUM},
                 () => step(session, 'on its side', async () => {
      await emulate(session, ON_ITS_SIDE);
      const side = await pageLayout(session);
      const {canvas, pad, viewport} = side;
      assert.ok(canvas.w >= 300, `the canvas is ${canvas.w} pixels, under 300`);
      assert.equal(canvas.h, viewport.h - 16, 'the canvas is not the screen\'s height less margins');
      assert.ok(pad.x + pad.w <= canvas.x || pad.x >= canvas.x + canvas.w,
                `the pad at ${JSON.stringify(pad)} is not beside the game at ${
                  JSON.stringify(canvas)}`);
      for (const part of ['header', 'canvas', 'pad', 'controls']) {
        assert.ok(inView(side[part], viewport),
                  `the ${part} at ${JSON.stringify(side[part])} is not wholly in view`);
      }
      await assertPageStill(session, 'turning on its side');
      await emulate(session, UPRIGHT);
      const again = await pageLayout(session);
      assert.deepEqual({canvas: again.canvas, pad: again.pad},
                       {canvas: upright.canvas, pad: upright.pad},
                       'turned upright again, the page is not as it was');
    }));

    await t.test('a phone can put the game on its home screen: the web app manifest, its icons ' +
                 'and the apple-touch-icon, all at relative addresses', {skip: ONLY_CHROMIUM},
                 () => step(session, 'manifest', async () => {
      const client = await session.page.createCDPSession();
      let answer;
      try {
        answer = await client.send('Page.getAppManifest');
      } finally {
        await client.detach();
      }
      assert.deepEqual(answer.errors, [], 'Chromium found faults in the manifest');
      assert.equal(answer.url, new URL('quenly2.webmanifest', server.url).href);
      const manifest = JSON.parse(answer.data);
      for (const field of ['name', 'short_name', 'description']) {
        assert.ok(typeof manifest[field] === 'string' && manifest[field].length > 0,
                  `the manifest has no ${field}`);
      }
      assert.equal(manifest.display, 'standalone');
      const page = await evaluate(session, () => ({
        background: getComputedStyle(document.body).backgroundColor,
        theme: document.querySelector('meta[name=theme-color]')?.content,
        links: [...document.querySelectorAll('link')].map((link) => link.getAttribute('href')),
        appleIcon: document.querySelector('link[rel=apple-touch-icon]')?.href,
      }));
      const rgb = (hex) => `rgb(${[1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16))
          .join(', ')})`;
      assert.equal(rgb(manifest.background_color), page.background);
      assert.equal(rgb(manifest.theme_color), page.background);
      assert.equal(page.theme, manifest.theme_color);
      assert.equal(new URL(manifest.start_url, answer.url).href, `${server.url}index.html`);
      // From a folder of a host, from the zip: nothing is named from the host's root or another site.
      const addresses = [...page.links, manifest.start_url, manifest.scope,
                         ...manifest.icons.map((icon) => icon.src)];
      for (const address of addresses) {
        assert.doesNotMatch(address, /^(\/|[a-z]+:)/i, `${address} is not a relative address`);
      }
      const pngSize = (url) => evaluate(session, async (address) => {
        const response = await fetch(address);
        const bytes = new Uint8Array(await response.arrayBuffer());
        const word = (at) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) |
                              bytes[at + 3]) >>> 0;
        const png = [137, 80, 78, 71].every((value, at) => bytes[at] === value);
        return response.ok && png ? `${word(16)}x${word(20)}` : `not a PNG (${response.status})`;
      }, url);
      for (const size of [192, 512]) {
        const icon = manifest.icons.find((each) => each.sizes === `${size}x${size}`);
        assert.ok(icon, `the manifest has no ${size} pixel icon`);
        assert.equal(icon.type, 'image/png');
        assert.equal(await pngSize(new URL(icon.src, answer.url).href), `${size}x${size}`);
      }
      assert.ok(page.appleIcon, 'no apple-touch-icon');
      assert.equal(await pngSize(page.appleIcon), '192x192');
    }));

    await t.test('a tap on the game-over screen starts a game with its music',
                 () => step(session, 'tap', async () => {
      const before = await music(session);
      assert.equal(before.level, 0, 'sound before the first tap');
      const middle = await canvasMiddle(session);
      const tapped = nowSeconds();
      let play = null;
      // Firefox has been seen to leave the very first touch its driver sends unanswered by the
      // game; a player taps again. Said in the output, and a second miss fails.
      for (let attempt = 1; attempt <= 2 && !play; ++attempt) {
        await tap(session, middle.x, middle.y);
        play = await waitForGame(session, showsPlay, 30);
        if (!play) console.log(`tap ${attempt} did not start a game`);
      }
      assert.ok(play, 'two taps did not start a game');
      keep(session, 'tapped', play);
      assert.deepEqual(findPlayer(play), {x: 300, y: 300}, 'no blue square in the middle');
      // The music plays while the game lasts: a block that ends it before the music is heard
      // sends the check to a new game.
      let heard = await music(session);
      for (let game = 1; heard.level <= 0.01 && game <= TRIES; ++game) {
        const deadline = nowSeconds() + 30;
        let over = false;
        while (heard.level <= 0.01 && !over && nowSeconds() < deadline) {
          await sleep(0.05);
          heard = await music(session);
          over = heard.level <= 0.01 && showsGameOver(await gameShot(session));
        }
        if (!over) break;
        console.log('a block ended the game before its music was heard; again in a new game');
        await inPlay(session);
      }
      console.log(`music ${(nowSeconds() - tapped).toFixed(2)} s after the finger first went ` +
                  `down, at ${heard.level.toFixed(3)}; audio context ${heard.states}`);
      assert.ok(heard.level > 0.01, `no music within 30 s of the tap (${heard.states})`);
      assert.match(heard.states, /running/);
      await assertPageStill(session, 'the tap');
    }));

    // The pad's ways are the same at any density of the screen's pixels: the game is watched at
    // two device pixels a pixel, where a screenshot takes half the time of three (about a second
    // on a busy machine, as long as a game may last there).
    if (CHROMIUM) await emulate(session, {...UPRIGHT, deviceScaleFactor: 2});

    await t.test('the pad steers each of the eight ways, and lifting the finger stops the square',
                 async (t2) => {
      for (const way of WAY_ORDER) {
        await t2.test(way.toUpperCase(), () => step(session, `way ${way}`, async () => {
          const outcome = await inSomeGame(`the way ${way}`, () => steerOnce(session, way));
          console.log(`${way}: the square went from ${spot(outcome.before)} to ${
            spot(outcome.after)}`);
          assertSteered(way, outcome);
        }));
      }
      await assertPageStill(session, 'steering');
    });

    await t.test('a slide from right to down turns the square without lifting the finger',
                 () => step(session, 'slide', async () => {
      const outcome = await inSomeGame('the slide', async () => {
        const play = await inPlay(session);
        const before = play.fresh && play.square
                           ? play.square : await towardMiddle(session, await stillSquare(session));
        if (!before) return null;
        const right = await padPoint(session, 'd');
        const down = await padPoint(session, 's');
        const finger = await fingerDown(session, right.x, right.y);
        const turned = [];
        let going;
        try {
          const moving = await waitForGame(session, (p) => showsGameOver(p) ||
                                           (findPlayer(p)?.x ?? before.x) > before.x);
          if (!moving || showsGameOver(moving)) return null;
          going = findPlayer(moving);
          await finger.move(down.x, down.y);
          const deadline = nowSeconds() + PATIENCE;
          while (nowSeconds() < deadline) {
            const picture = await gameShot(session);
            if (showsGameOver(picture)) return null;
            const square = findPlayer(picture);
            if (square) turned.push(square);
            if (turned.some((s) => s.y > going.y)) break;
          }
        } finally {
          await finger.end();
        }
        const after = await stillSquare(session);
        if (!after) return null;
        return {before, going, turned, after};
      });
      const {before, going, turned, after} = outcome;
      const trace = `from ${spot(before)}, right to ${spot(going)}, then ${
        turned.map(spot).join(', ')}, stopped at ${spot(after)}`;
      console.log(`slide: ${trace}`);
      assert.equal(going.y, before.y, `it did not go right alone: ${trace}`);
      const first = turned.findIndex((s) => s.y > going.y);
      assert.ok(first >= 0, `it never went down after the slide: ${trace}`);
      for (const s of [...turned.slice(first), after]) {
        assert.equal(s.x, turned[first].x, `it went on sideways after turning down: ${trace}`);
      }
      assert.ok(after.y > going.y, `it did not go down: ${trace}`);
    }));

    await t.test('a second finger on the game while the pad is held changes nothing on the pad',
                 () => step(session, 'second finger', async () => {
      // The pad's finger rests in its middle, holding nothing, while a second finger comes down on
      // the game and lifts; then it slides left. Taken for the pad's, the second finger would steer
      // (the game lies another way from the pad's middle) or its lift would end the pad's finger,
      // which could then steer no more.
      const outcome = await inSomeGame('the second finger', async () => {
        const play = await inPlay(session);
        const before = play.fresh && play.square
                           ? play.square : await towardMiddle(session, await stillSquare(session));
        if (!before) return null;
        const middle = await padPoint(session, 'a', 0);
        const left = await padPoint(session, 'a');
        const game = await canvasMiddle(session);
        const pad = await fingerDown(session, middle.x, middle.y);
        const shown = [];
        let during;
        let lifted;
        try {
          const other = await fingerDown(session, game.x, game.y);
          try {
            await twoFrames(session);
            shown.push(await padShows(session));
            during = await stillSquare(session);
          } finally {
            await other.end();
          }
          await twoFrames(session);
          shown.push(await padShows(session));
          // Should a block have ended the game just before the second finger lifted, its lift was
          // a tap on the game-over screen, which starts a new game: where its square stands is
          // known only now.
          lifted = await stillSquare(session);
          await pad.move(left.x, left.y);
          await twoFrames(session);
          shown.push(await padShows(session));
        } finally {
          await pad.end();
        }
        const after = await stillSquare(session);
        // A block may end the game while the second finger is on it, which then starts a new one:
        // its square stands in the middle, where this one was not.
        if (!during || !lifted || !after) return null;
        const atStart = (s) => s.x === 300 && s.y === 300;
        if ((atStart(during) || atStart(lifted)) && !atStart(before)) return null;
        return {before, during, after, shown};
      });
      const {before, during, after, shown} = outcome;
      console.log(`second finger: the square at ${spot(before)}, ${spot(during)} with the ` +
                  `second finger down, ${spot(after)} after the slide left`);
      assert.deepEqual(shown.map((s) => s.held), ['', '', 'a'],
                       'the second finger changed what the pad holds, or ended its finger');
      assert.deepEqual(during, before, 'the square moved while the second finger was down');
      assert.ok(after.x < before.x && after.y === before.y,
                `the pad's finger did not steer left after the second finger lifted: ${
                  spot(before)} to ${spot(after)}`);
    }));

    await t.test('the browser cancelling the finger\'s touch lets go of the keys',
                 {skip: ONLY_CHROMIUM}, () => step(session, 'cancel', async () => {
      const client = await session.page.createCDPSession();
      try {
        // A finger whose touch the browser cancels, on a touch screen of the test's own.
        const cancelled = {
          down: async (x, y) => {
            await client.send('Input.dispatchTouchEvent',
                              {type: 'touchStart', touchPoints: [{x, y, id: 7}]});
            return {end: () => client.send('Input.dispatchTouchEvent',
                                           {type: 'touchCancel', touchPoints: []})};
          },
        };
        const outcome = await inSomeGame('the cancel', () => steerOnce(session, 'sd', cancelled));
        console.log(`cancel: the square went from ${spot(outcome.before)} to ${
          spot(outcome.after)}`);
        assertSteered('sd', outcome);
      } finally {
        await client.detach();
      }
    }));

    // The pad and the keyboard hold the same keys: one letting go leaves a key the other holds.
    // What SDL hears is what reaches the window after the page's own listeners: the presses and
    // releases of A in order, each that leaves A held or not.
    const CHORDS = [
      {name: 'the pad letting go of A while the keyboard holds it',
       steps: ['key down', 'pad down', 'pad up', 'key up'],
       heard: ['keydown', 'keyup']},
      {name: 'the keyboard letting go of A while the pad holds it',
       steps: ['pad down', 'key down', 'key up', 'pad up'],
       heard: ['keydown', 'keydown', 'keyup']},
    ];
    for (const chord of CHORDS) {
      await t.test(`${chord.name} leaves A held`, {skip: ONLY_CHROMIUM},
                   () => step(session, chord.name, async () => {
        await evaluate(session, () => {
          window.quenly2Heard = [];
          if (window.quenly2Listening) return;
          window.quenly2Listening = true;
          for (const type of ['keydown', 'keyup']) {
            window.addEventListener(type, (event) => {
              if (event.code === 'KeyA') window.quenly2Heard.push(type);
            });
          }
        });
        const left = await padPoint(session, 'a');
        let finger = null;
        const actions = {
          'key down': () => pressKey(session, 'a'),
          'key up': () => releaseKey(session, 'a'),
          'pad down': async () => { finger = await fingerDown(session, left.x, left.y); },
          'pad up': () => finger.end(),
        };
        const heldAfter = [];
        for (const action of chord.steps) {
          await actions[action]();
          await twoFrames(session);
          const heard = await evaluate(session, () => window.quenly2Heard);
          heldAfter.push(heard.at(-1) === 'keydown');
        }
        const heard = await evaluate(session, () => window.quenly2Heard);
        assert.deepEqual(heard, chord.heard, `SDL heard ${heard.join(', ')} for A`);
        assert.deepEqual(heldAfter, [true, true, true, false],
                         `A held for SDL after ${chord.steps.join(', ')}: ${heldAfter}`);
      }));
    }

    await t.test('no pinch or swipe zooms, scrolls or reloads the page, on the game, the pad or ' +
                 'the words', {skip: ONLY_CHROMIUM}, () => step(session, 'gestures', async () => {
      const client = await session.page.createCDPSession();
      // Two fingers 50 pixels apart spreading to 290 and lifting (a pinch that zooms a page that
      // lets it, fivefold); one finger drawn 300 pixels down or up (a pull to refresh, a scroll).
      const touches = (type, points) => client.send('Input.dispatchTouchEvent',
                                                     {type, touchPoints: points});
      const gestures = {
        'a pinch': async ({x, y}) => {
          await touches('touchStart', [{x: x - 25, y, id: 1}]);
          await touches('touchStart', [{x: x - 25, y, id: 1}, {x: x + 25, y, id: 2}]);
          for (let step = 1; step <= 10; ++step) {
            await touches('touchMove', [{x: x - 25 - step * 12, y, id: 1},
                                        {x: x + 25 + step * 12, y, id: 2}]);
            await twoFrames(session);
          }
          await touches('touchEnd', []);
        },
        'a swipe down': ({x, y}) => swipe(x, y, 30),
        'a swipe up': ({x, y}) => swipe(x, y, -30),
      };
      const swipe = async (x, y, by) => {
        await touches('touchStart', [{x, y, id: 3}]);
        for (let step = 1; step <= 10; ++step) {
          await touches('touchMove', [{x, y: y + step * by, id: 3}]);
          await twoFrames(session);
        }
        await touches('touchEnd', []);
      };
      try {
        for (const shape of [UPRIGHT, ON_ITS_SIDE]) {
          await emulate(session, shape);
          const page = await pageLayout(session);
          const middle = (box) => ({x: box.x + box.w / 2, y: box.y + box.h / 2});
          const places = {title: middle(page.header), controls: middle(page.controls),
                          pad: middle(page.pad), game: middle(page.canvas)};
          for (const [name, place] of Object.entries(places)) {
            for (const [gesture, make] of Object.entries(gestures)) {
              await make(place);
              await twoFrames(session);
              await assertPageStill(session, `${gesture} on the ${name} (${shape.width} x ${
                shape.height})`);
            }
          }
        }
      } finally {
        await client.detach();
      }
      const loads = session.console.filter((line) =>
        line.startsWith(`[navigated] ${server.url}`)).length;
      assert.equal(loads, 1, `the page loaded ${loads} times, not once`);
    }));
  });
});

// Each way the page lets the sound out, as an event nothing else answers: the end of a touch and
// the lift of a pointer, which SDL does not listen for, and a key that the page keeps from SDL.
// The events are made by the page's script, so they are no gesture of their own; the context,
// suspended by the test, runs again only if the page's handler resumes it.
const RESUMERS = [
  {type: 'touchend', event: () => new Event('touchend', {bubbles: true, cancelable: true})},
  {type: 'pointerup',
   event: () => new PointerEvent('pointerup', {bubbles: true, pointerType: 'touch'})},
  {type: 'keydown',
   event: () => new KeyboardEvent('keydown', {key: 'Shift', code: 'ShiftLeft', keyCode: 16,
                                              bubbles: true})},
];

// Where the browser lets a page say how its sound plays (Safari's navigator.audioSession), the page
// asks for it to be ambient, beside the player's own music and quiet with the ringer's silent
// switch: a stand-in put in before the page's scripts writes down what the page sets.
const AUDIO_SESSION = `(() => {
  const asked = [];
  let type = 'auto';
  Object.defineProperty(Navigator.prototype, 'audioSession', {configurable: true, value: {
    get type() { return type; },
    set type(value) { asked.push(value); type = value; },
  }});
  window.quenly2AudioSession = () => asked.slice();
})();`;

test('the page asks for its sound to be ambient, and resumes a suspended audio context on ' +
     'touchend, pointerup, keydown and when it comes back to the front', {skip: ONLY_CHROMIUM},
     async (t) => {
  await inBrowser('touch-audio', async (session) => {
    await session.page.evaluateOnNewDocument(AUDIO_SESSION);
    const server = own(session, await serveFolder(SITE));
    await openGame(session, server.url);

    await t.test('navigator.audioSession is asked for ambient', () => step(session, 'session',
                                                                         async () => {
      assert.deepEqual(await evaluate(session, () => window.quenly2AudioSession()), ['ambient']);
    }));

    const state = () => evaluate(session, () => window.Module?.SDL2?.audioContext?.state ?? null);
    const until = async (what, wanted) => {
      const deadline = nowSeconds() + PATIENCE;
      while (await state() !== wanted) {
        if (nowSeconds() > deadline) assert.fail(`${what} within ${PATIENCE} s`);
        await sleep(0.05);
      }
    };
    // The game opens its audio at start-up: suspended until a gesture, or running.
    const deadline = nowSeconds() + PATIENCE;
    while (await state() === null) {
      if (nowSeconds() > deadline) assert.fail(`the game opened no audio context in ${PATIENCE} s`);
      await sleep(0.05);
    }
    for (const resumer of RESUMERS) {
      await t.test(resumer.type, () => step(session, resumer.type, async () => {
        await evaluate(session, () => window.Module.SDL2.audioContext.suspend());
        await until('the audio context was not suspended', 'suspended');
        // Left alone, it stays suspended.
        await twoFrames(session);
        await sleep(0.2);
        assert.equal(await state(), 'suspended', 'something else resumed the audio context');
        await evaluate(session, (make) => document.body.dispatchEvent((0, eval)(`(${make})`)()),
                       resumer.event.toString());
        await until(`the page did not resume the audio on ${resumer.type}`, 'running');
      }));
    }

    // A phone suspends a page's sound while another app has the screen; here another tab in front
    // hides the page, and its audio is suspended meanwhile.
    await t.test('back to the front', () => step(session, 'back', async () => {
      await until('the audio context did not run', 'running');
      const other = await session.browser.newPage();
      try {
        await other.bringToFront();
        assert.equal(await evaluate(session, () => document.visibilityState), 'hidden');
        await evaluate(session, () => window.Module.SDL2.audioContext.suspend());
        await until('the audio context was not suspended', 'suspended');
        await sleep(0.2);
        assert.equal(await state(), 'suspended', 'something resumed the audio while away');
      } finally {
        await session.page.bringToFront();
        await other.close();
      }
      assert.equal(await evaluate(session, () => document.visibilityState), 'visible');
      await until('the page did not resume the audio on coming back', 'running');
    }));
  });
});
