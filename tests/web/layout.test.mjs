// The page fitted to the window, in Chromium: the game shown as large as the window lets the title,
// the game and its controls be seen without scrolling, clicks landing where the player sees them,
// sharp pixels on a high-density screen, the game alone in full screen, no steering pad but on a
// touch screen alone, and what stays readable in a window smaller than the game.
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  CLICK_SECONDS, ENGINE, SITE, canvasPlace, evaluate, inBrowser, keep, nowSeconds, open, openGame,
  own, sleep, step, waitFor, waitForState,
} from './lib/browser.mjs';
import {decodePng} from './lib/png.mjs';
import {
  countPixels, countPixelsOutside, gameOverScreenFaults, isBlack, isBluish, isLit,
  isPureBlue, isWhite, samePixels, showsGameOverText,
} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

// Emulated windows, touch screens, full screen and key codes go through Chromium's DevTools
// protocol.
const ONLY_CHROMIUM = ENGINE !== 'chromium' && 'these checks drive Chromium\'s DevTools protocol';

// The longest wait for anything the page or the game does: it only catches a hang.
const PATIENCE = 60;
// The body's margins on the left and right, which the game's square leaves free in a narrow window.
const SIDE_MARGINS = 16;
// How far, in CSS pixels, the square's middle may be from where the scaled playfield puts it: the
// shown pixels of a scaled canvas fall a pixel either way.
const PLACE_TOLERANCE = 2;

// Windows of different shapes and what the game's square is shown at in each: at most its own 600
// pixels; in a short window as large as lets the page fit; in a narrow one the window's width less
// the margins; never below 200 pixels, however small the window (which then scrolls).
const WINDOWS = [
  {width: 1280, height: 600, side: 'fills the height'},
  {width: 420, height: 900, side: 420 - SIDE_MARGINS},
  {width: 300, height: 240, side: 200},
  {width: 1000, height: 900, side: 600},
];

// Where the page's parts are and how the page sits in the window, in CSS pixels. `slack` is the
// window's height left under the page's last line: under a whole pixel when the square fills the
// height.
function layout(session) {
  return evaluate(session, () => {
    const box = (element) => {
      if (!element || element.getClientRects().length === 0) return null;
      const rect = element.getBoundingClientRect();
      return {x: rect.x, y: rect.y, w: rect.width, h: rect.height};
    };
    const page = getComputedStyle(document.body);
    let bottom = 0;
    for (const element of document.body.children) {
      if (element.getClientRects().length === 0) continue;
      bottom = Math.max(bottom, element.getBoundingClientRect().bottom +
                                parseFloat(getComputedStyle(element).marginBottom));
    }
    const canvas = document.getElementById('canvas');
    return {
      viewport: {w: window.innerWidth, h: window.innerHeight},
      scale: window.devicePixelRatio,
      scroll: {w: document.documentElement.scrollWidth, h: document.documentElement.scrollHeight},
      slack: window.innerHeight - bottom - parseFloat(page.paddingBottom),
      canvas: box(canvas),
      pixels: {w: canvas.width, h: canvas.height},
      stage: box(document.getElementById('stage')),
      header: box(document.querySelector('header')),
      controls: box(document.getElementById('controls')),
      button: box(document.getElementById('fullscreen')),
      pad: box(document.getElementById('pad')),
      controlsText: document.getElementById('controls').innerText,
      fullscreen: document.fullscreenElement?.id ?? null,
    };
  });
}

// Waits until `check()` gives something other than null, false or undefined, and returns it; fails
// saying `what` after PATIENCE seconds.
async function waitUntil(what, check) {
  const deadline = nowSeconds() + PATIENCE;
  for (;;) {
    const value = await check();
    if (value !== null && value !== false && value !== undefined) return value;
    if (nowSeconds() > deadline) assert.fail(`${what} did not happen within ${PATIENCE} s`);
    await sleep(0.05);
  }
}

// Two refreshes of the page: whatever the page does on a resize or a change of full screen is then
// done and laid out.
function twoFrames(session) {
  return evaluate(session, () => new Promise((done) => {
    requestAnimationFrame(() => requestAnimationFrame(() => done()));
  }));
}

// Gives the page a window of `width` × `height` CSS pixels at `scale` device pixels each, and
// waits until the page has had it and fitted itself.
async function resize(session, width, height, scale = 1) {
  await session.page.setViewport({width, height, deviceScaleFactor: scale});
  await waitUntil(`a ${width} x ${height} window at scale ${scale}`, () => evaluate(session,
      (w, h, s) => window.innerWidth === w && window.innerHeight === h && devicePixelRatio === s,
      width, height, scale));
  await twoFrames(session);
}

function inView(box, viewport) {
  return box !== null && box.x >= 0 && box.y >= 0 && box.x + box.w <= viewport.w &&
         box.y + box.h <= viewport.h;
}

// A screenshot of the window's area `clip` (whole CSS pixels), in device pixels.
async function screenshot(session, clip) {
  const picture = decodePng(Buffer.from(
      await session.page.screenshot({type: 'png', clip, optimizeForSpeed: true})));
  session.last = {...picture, seconds: nowSeconds()};
  return picture;
}

// The canvas as it is shown, at whatever size: the picture of the whole CSS pixels within it (a
// canvas centred in an odd width starts half a pixel in, and the page around it is not black),
// where that area lies (`clip`) and where the canvas lies (`canvas`, in CSS pixels).
async function shownCanvas(session) {
  const {canvas, scale} = await layout(session);
  const left = Math.ceil(canvas.x);
  const top = Math.ceil(canvas.y);
  const clip = {x: left, y: top, width: Math.floor(canvas.x + canvas.w) - left,
                height: Math.floor(canvas.y + canvas.h) - top};
  return {picture: await screenshot(session, clip), clip, canvas, scale};
}

// Clicks at (x, y) of the window as the other tests click (see click in lib/browser.mjs): the
// button stays down a tenth of a second and at least two refreshes, so a frame of the game sees it.
async function clickAt(session, x, y) {
  await session.driver.move(x, y);
  await session.driver.down();
  const down = nowSeconds();
  try {
    await twoFrames(session);
    const left = CLICK_SECONDS - (nowSeconds() - down);
    if (left > 0) await sleep(left);
  } finally {
    await session.driver.up();
  }
}

// The middle of the blue square in a picture of the canvas at any scale, in the picture's pixels;
// null when there is no pure blue. The square's rows and columns are full of pure blue; the glow's
// innermost ring, pure blue too, adds at most a few pixels to a row or a column beside it, under
// half as many.
function squareMiddle(picture) {
  const columns = new Array(picture.width).fill(0);
  const rows = new Array(picture.height).fill(0);
  for (let y = 0; y < picture.height; ++y) {
    for (let x = 0; x < picture.width; ++x) {
      const i = (y * picture.width + x) * 3;
      if (isPureBlue(picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2])) {
        ++columns[x];
        ++rows[y];
      }
    }
  }
  const middle = (counts) => {
    const strongest = Math.max(...counts);
    const first = counts.findIndex((count) => count * 2 >= strongest);
    const last = counts.findLastIndex((count) => count * 2 >= strongest);
    return (first + last + 1) / 2;
  };
  return Math.max(...columns) === 0 ? null : {x: middle(columns), y: middle(rows)};
}

// Clicks the middle of the canvas as it is shown, on the game-over screen, and checks that a game
// starts with the blue square where the scaled playfield has it: its 20 × 20 pixels from
// (300, 300) have their middle 10 game pixels right of and below the canvas's middle.
async function clickStartsGameInTheMiddle(session, label) {
  const over = await waitUntil('the game-over screen', async () => {
    const shown = await shownCanvas(session);
    return countPixels(shown.picture, wholeOf(shown.picture), isBluish) === 0 &&
           countPixels(shown.picture, wholeOf(shown.picture), isWhite) > 0 && shown;
  });
  keep(session, `${label}-before-click`, over.picture);
  await clickAt(session, over.canvas.x + over.canvas.w / 2, over.canvas.y + over.canvas.h / 2);
  const play = await waitUntil('a game after the click', async () => {
    const shown = await shownCanvas(session);
    return squareMiddle(shown.picture) !== null && shown;
  });
  keep(session, `${label}-play`, play.picture);
  const square = squareMiddle(play.picture);
  const seen = {x: play.clip.x + square.x / play.scale, y: play.clip.y + square.y / play.scale};
  const meant = {x: play.canvas.x + play.canvas.w * 310 / 600,
                 y: play.canvas.y + play.canvas.h * 310 / 600};
  console.log(`${label}: the square's middle is ${(seen.x - meant.x).toFixed(2)}, ${
    (seen.y - meant.y).toFixed(2)} CSS pixels from where the ${play.canvas.w} pixel canvas has it`);
  assert.ok(Math.abs(seen.x - meant.x) <= PLACE_TOLERANCE &&
            Math.abs(seen.y - meant.y) <= PLACE_TOLERANCE,
            `the blue square's middle is at (${seen.x}, ${seen.y}), not at (${meant.x}, ${
              meant.y}) where the canvas shown at ${JSON.stringify(play.canvas)} has it`);
}

const wholeOf = (picture) => ({x: 0, y: 0, w: picture.width, h: picture.height});

// The game's pixels as a picture shown at `factor` device pixels a pixel: the top-left device
// pixel of each block.
function gamePixels(picture, factor) {
  const width = picture.width / factor;
  const height = picture.height / factor;
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = (y * factor * picture.width + x * factor) * 3;
      rgb.set(picture.rgb.subarray(from, from + 3), (y * width + x) * 3);
    }
  }
  return {width, height, rgb};
}

// What shows that a picture of black-and-white game pixels was smoothed when scaled by `factor`:
// blocks whose device pixels differ, and pixels neither black nor white. Empty when none.
function smoothingFaults(picture, factor) {
  let mixedBlocks = 0;
  let grey = 0;
  for (let y = 0; y < picture.height; y += factor) {
    for (let x = 0; x < picture.width; x += factor) {
      const corner = (y * picture.width + x) * 3;
      let mixed = false;
      for (let dy = 0; dy < factor; ++dy) {
        for (let dx = 0; dx < factor; ++dx) {
          const i = ((y + dy) * picture.width + x + dx) * 3;
          const [r, g, b] = [picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]];
          if (!isBlack(r, g, b) && !isWhite(r, g, b)) ++grey;
          mixed ||= r !== picture.rgb[corner] || g !== picture.rgb[corner + 1] ||
                    b !== picture.rgb[corner + 2];
        }
      }
      if (mixed) ++mixedBlocks;
    }
  }
  const faults = [];
  if (mixedBlocks > 0) faults.push(`${mixedBlocks} blocks of ${factor} x ${factor} device pixels ` +
                                   'are not one colour');
  if (grey > 0) faults.push(`${grey} pixels are neither black nor white`);
  return faults;
}

// A press of Escape as a keyboard makes it. Chromium leaves full screen only on an Escape that
// carries the keyboard's own code for the key (9 on X11), as a real press does; puppeteer's key
// presses carry none.
async function pressEscape(session) {
  const client = await session.page.createCDPSession();
  try {
    const key = {windowsVirtualKeyCode: 27, nativeVirtualKeyCode: 9, code: 'Escape', key: 'Escape'};
    await client.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...key});
    await sleep(CLICK_SECONDS);
    await client.send('Input.dispatchKeyEvent', {type: 'keyUp', ...key});
  } finally {
    await client.detach();
  }
}

test('the game fits the window, takes clicks where it is seen, keeps sharp pixels, plays alone ' +
     'in full screen, and shows the steering pad on a touch screen alone',
     {skip: ONLY_CHROMIUM}, async (t) => {
  await inBrowser('layout', async (session) => {
    const server = own(session, await serveFolder(SITE));
    let ownSize = null;

    await t.test('at 1000 x 900 the canvas is shown at its own 600 x 600 pixels, centred',
                 () => step(session, 'own size', async () => {
      await openGame(session, server.url);
      const screen = await waitFor(session, showsGameOverText, PATIENCE);
      assert.ok(screen, 'the three lines of the game-over screen never showed');
      keep(session, 'opening', screen);
      // canvasPlace insists on 600 x 600 CSS pixels at one device pixel each, wholly in view.
      const place = await canvasPlace(session);
      assert.ok(Math.abs(place.x + 300 - place.viewport.w / 2) <= 0.5,
                `the canvas at x ${place.x} is not centred in the ${place.viewport.w} wide page`);
      ownSize = await layout(session);
      assert.deepEqual(ownSize.pixels, {w: 600, h: 600});
    }));

    for (const shape of WINDOWS) {
      await t.test(`in a ${shape.width} x ${shape.height} window the square ${
        typeof shape.side === 'number' ? `is ${shape.side} pixels` : shape.side}`,
                   () => step(session, `${shape.width}x${shape.height}`, async () => {
        await resize(session, shape.width, shape.height);
        const page = await layout(session);
        const side = page.canvas.w;
        assert.equal(page.canvas.h, side, 'the canvas is not square');
        assert.ok(Number.isInteger(side), `the canvas is ${side} CSS pixels, not a whole number`);
        assert.deepEqual(page.pixels, {w: 600, h: 600}, 'the canvas changed its own pixels');
        assert.equal(page.pad, null, 'the steering pad shows with no touch screen');
        assert.match(page.controlsText, /click/, 'the controls line does not name the click');
        if (typeof shape.side === 'number') {
          assert.equal(side, shape.side);
        } else {
          assert.ok(side < 600, `the canvas is ${side} pixels in a ${shape.height} high window`);
          assert.ok(page.slack >= 0 && page.slack < 1,
                    `${page.slack} pixels of height are left under the page: the square of ${
                      side} is not the largest that fits`);
        }
        assert.ok(Math.abs(page.canvas.x + side / 2 - page.viewport.w / 2) <= 0.5,
                  `the canvas at x ${page.canvas.x} is not centred`);
        if (side > 200) {
          assert.ok(page.scroll.h <= page.viewport.h && page.scroll.w <= page.viewport.w,
                    `the page scrolls: ${page.scroll.w} x ${page.scroll.h} in a ${
                      page.viewport.w} x ${page.viewport.h} window`);
          for (const part of ['header', 'canvas', 'controls', 'button']) {
            assert.ok(inView(page[part], page.viewport),
                      `the ${part} at ${JSON.stringify(page[part])} is not wholly in view`);
          }
        }
      }));
    }

    await t.test('at 1280 x 600 a click at the middle of the canvas as shown starts a game with ' +
                 'the square in the middle', () => step(session, 'click scaled', async () => {
      await resize(session, 1280, 600);
      const page = await layout(session);
      assert.ok(page.canvas.w < 600, 'the canvas is not shown smaller than its pixels');
      await clickStartsGameInTheMiddle(session, 'scaled');
    }));

    await t.test('at 2 device pixels a pixel every game pixel is a sharp 2 x 2 block',
                 () => step(session, 'scale 2', async () => {
      await resize(session, 1000, 900, 2);
      const page = await layout(session);
      assert.deepEqual(page.canvas, ownSize.canvas, 'the canvas moved or changed its shown size');
      // The game-over screen is white text on black and stands still: two pictures alike, with no
      // blue of play in them. A smoothed scale would make grey edges on its letters.
      let previous = null;
      const still = await waitUntil('a still game-over screen', async () => {
        const {picture} = await shownCanvas(session);
        const over = countPixels(picture, wholeOf(picture), isBluish) === 0 &&
                     countPixels(picture, wholeOf(picture), isWhite) > 0;
        const alike = over && previous !== null && samePixels(previous, picture);
        previous = picture;
        return alike && picture;
      });
      keep(session, 'scale-2', still);
      assert.deepEqual({w: still.width, h: still.height}, {w: 1200, h: 1200});
      assert.deepEqual(smoothingFaults(still, 2), []);
      const game = gamePixels(still, 2);
      keep(session, 'scale-2-game-pixels', game);
      assert.deepEqual(gameOverScreenFaults(game), [], 'the game-over screen is not the game\'s');
    }));

    await t.test('the Full screen button shows the game alone, as large as the screen holds, ' +
                 'until Escape', () => step(session, 'full screen', async () => {
      await resize(session, 1000, 900);
      const before = await layout(session);
      assert.ok(before.button, 'no Full screen button in a browser with full screen');
      try {
        await clickAt(session, before.button.x + before.button.w / 2,
                      before.button.y + before.button.h / 2);
        await waitUntil('full screen', async () => (await layout(session)).fullscreen === 'stage');
        await twoFrames(session);
        const full = await layout(session);
        const side = Math.min(full.viewport.w, full.viewport.h);
        const square = {x: (full.viewport.w - side) / 2, y: (full.viewport.h - side) / 2, w: side,
                        h: side};
        assert.deepEqual(full.canvas, square, 'the canvas is not the largest square, centred');
        const screen = await screenshot(
            session, {x: 0, y: 0, width: full.viewport.w, height: full.viewport.h});
        keep(session, 'full-screen', screen);
        assert.equal(countPixelsOutside(screen, [square], isLit), 0,
                     'something besides the game shows in full screen');
        assert.ok(countPixels(screen, square, isWhite) > 0, 'no game in full screen');
        await clickStartsGameInTheMiddle(session, 'full-screen');

        await pressEscape(session);
        await waitUntil('leaving full screen',
                        async () => (await layout(session)).fullscreen === null);
        await twoFrames(session);
        const after = await layout(session);
        assert.deepEqual(after.canvas, before.canvas, 'the canvas is not back at its fitted size');
        assert.ok(after.scroll.h <= after.viewport.h, 'the page scrolls after full screen');
      } finally {
        // The cases after this one need the page as it was, whatever went wrong here.
        await evaluate(session, () => document.fullscreenElement && document.exitFullscreen());
      }
    }));

    await t.test('a device with a touch screen alone gets the steering pad beside the game and ' +
                 'the controls for a finger, and loses them with the touch screen',
                 () => step(session, 'touch screen', async () => {
      await resize(session, 1280, 600);
      const without = await layout(session);
      assert.equal(without.pad, null, 'the steering pad shows with no touch screen');
      const client = await session.page.createCDPSession();
      try {
        await client.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 5});
        const pointers = await evaluate(session, () => ({
          coarse: matchMedia('(pointer: coarse)').matches,
          anyFine: matchMedia('(any-pointer: fine)').matches,
        }));
        assert.deepEqual(pointers, {coarse: true, anyFine: false},
                         'Chromium did not make the page a touch-screen device\'s');
        await waitUntil('the steering pad', async () => (await layout(session)).pad !== null);
        await twoFrames(session);
        const touch = await layout(session);
        for (const part of ['header', 'canvas', 'pad', 'controls']) {
          assert.ok(inView(touch[part], touch.viewport),
                    `the ${part} at ${JSON.stringify(touch[part])} is not wholly in view`);
        }
        assert.ok(touch.pad.x + touch.pad.w <= touch.canvas.x,
                  `the pad at ${JSON.stringify(touch.pad)} is not beside the game at ${
                    JSON.stringify(touch.canvas)} in a wide window`);
        assert.match(touch.controlsText, /tap to play · steer with the pad/);
        assert.doesNotMatch(touch.controlsText, /click|W\W+A\W+S\W+D/,
                            'the controls line still names the keys and the click');
        assert.ok(touch.scroll.h <= touch.viewport.h && touch.scroll.w <= touch.viewport.w,
                  `the page with the pad scrolls: ${touch.scroll.w} x ${touch.scroll.h}`);
      } finally {
        await client.send('Emulation.setTouchEmulationEnabled', {enabled: false});
        await client.detach();
      }
      await waitUntil('the steering pad going', async () => (await layout(session)).pad === null);
      await twoFrames(session);
      assert.deepEqual((await layout(session)).canvas, without.canvas,
                       'the square did not take its room back');
    }));
  });
});

test('without full screen the page has no button for it, and a game that cannot start says so ' +
     'readably on the smallest square', {skip: ONLY_CHROMIUM}, async (t) => {
  await inBrowser('layout-limits', async (session) => {
    // A browser that gives no page full screen, and a host that lost the game's code (either
    // build's).
    const server = own(session, await serveFolder(SITE, {
      missing: ['quenly2.wasm', 'quenly2-nothreads.wasm'],
      inject: ['Object.defineProperty(Document.prototype, "fullscreenEnabled", ' +
               '{configurable: true, get: () => false});'],
    }));
    await open(session, server.url);

    await t.test('no Full screen button', () => step(session, 'no full screen', async () => {
      const page = await layout(session);
      assert.equal(page.button, null, 'a Full screen button that cannot work shows');
      assert.ok(page.controls, 'the controls line is gone');
    }));

    await t.test('the error\'s first line shows inside a 200 x 200 square, and the rest scrolls ' +
                 'into it', () => step(session, 'error small', async () => {
      await waitForState(session, ['error'], PATIENCE);
      await resize(session, 300, 240);
      const overlay = await evaluate(session, () => {
        const box = (id) => {
          const rect = document.getElementById(id).getBoundingClientRect();
          return {x: rect.x, y: rect.y, w: rect.width, h: rect.height};
        };
        const element = document.getElementById('overlay');
        return {stage: box('stage'), status: box('status'), words: element.innerText.trim(),
                scrolls: element.scrollHeight > element.clientHeight,
                overflow: getComputedStyle(element).overflowY};
      });
      assert.equal(overlay.stage.w, 200);
      assert.ok(overlay.words.length > 0, 'the overlay says nothing');
      assert.ok(overlay.status.y >= overlay.stage.y && overlay.status.x >= overlay.stage.x &&
                overlay.status.x + overlay.status.w <= overlay.stage.x + overlay.stage.w,
                `the words at ${JSON.stringify(overlay.status)} start outside the square at ${
                  JSON.stringify(overlay.stage)}`);
      assert.ok(!overlay.scrolls || ['auto', 'scroll'].includes(overlay.overflow),
                'the words overflow the square with no way to scroll to them');
    }));
  });
});
