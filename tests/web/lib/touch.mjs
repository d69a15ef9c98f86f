// Touch screens in the browser tests: a phone's screen emulated in Chromium, fingers through
// puppeteer's touchscreen (the DevTools protocol in Chromium, WebDriver BiDi touch actions in
// Firefox), where the page's parts are, the game's own pixels from a canvas shown at any size, and
// the steering pad's eight ways.
import {
  CLICK_SECONDS, evaluate, nowSeconds, sleep, stillSquare as stillSquareIn,
} from './browser.mjs';
import {findPlayer, showsGameOver, showsPlay} from './picture.mjs';

// A phone as Chromium emulates it: a touch screen only, three device pixels a CSS pixel, upright
// and on its side.
export const UPRIGHT = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                        hasTouch: true};
export const ON_ITS_SIDE = {...UPRIGHT, width: 844, height: 390};

// The longest wait for anything the page or the game does: it only catches a hang.
export const PATIENCE = 60;

// Two refreshes of the page: what it does on an event or a resize is then done and laid out, and
// the game has run a frame at least.
export function twoFrames(session) {
  return evaluate(session, () => new Promise((done) => {
    requestAnimationFrame(() => requestAnimationFrame(() => done()));
  }));
}

// Gives Chromium's page the screen `viewport` (puppeteer's setViewport fields) and waits until the
// page has it and has fitted itself.
export async function emulate(session, viewport) {
  await session.page.setViewport(viewport);
  const deadline = nowSeconds() + PATIENCE;
  while (!await evaluate(session, (w, h, s) =>
    window.innerWidth === w && window.innerHeight === h && devicePixelRatio === s,
  viewport.width, viewport.height, viewport.deviceScaleFactor)) {
    if (nowSeconds() > deadline) throw new Error(`the page never got its ${viewport.width} x ${
      viewport.height} screen`);
    await sleep(0.05);
  }
  await twoFrames(session);
  session.shownCanvas = null;
}

// Where the page's parts are (CSS pixels of the viewport; null for a part not shown), how far it
// is scrolled and zoomed, and what the pad and the controls line say.
export function pageLayout(session) {
  return evaluate(session, () => {
    const box = (element) => {
      if (!element || element.getClientRects().length === 0) return null;
      const rect = element.getBoundingClientRect();
      return {x: rect.x, y: rect.y, w: rect.width, h: rect.height};
    };
    const pad = document.getElementById('pad');
    return {
      viewport: {w: window.innerWidth, h: window.innerHeight},
      scroll: {x: window.scrollX, y: window.scrollY, w: document.documentElement.scrollWidth,
               h: document.documentElement.scrollHeight},
      zoom: window.visualViewport ? window.visualViewport.scale : 1,
      touch: document.documentElement.hasAttribute('data-touch'),
      canvas: box(document.getElementById('canvas')),
      pixels: {w: document.getElementById('canvas').width,
               h: document.getElementById('canvas').height},
      header: box(document.querySelector('header')),
      pad: box(pad),
      controls: box(document.getElementById('controls')),
      button: box(document.getElementById('fullscreen')),
      controlsText: document.getElementById('controls').innerText,
      held: pad.dataset.held ?? null,
    };
  });
}

export function inView(box, viewport) {
  return box !== null && box.x >= 0 && box.y >= 0 && box.x + box.w <= viewport.w &&
         box.y + box.h <= viewport.h;
}

// What shows that the page moved under the fingers: scrolled, zoomed, or larger than its screen.
// Empty when nothing did.
export async function pageMoved(session) {
  const page = await pageLayout(session);
  const faults = [];
  if (page.scroll.x !== 0 || page.scroll.y !== 0) {
    faults.push(`scrolled to (${page.scroll.x}, ${page.scroll.y})`);
  }
  if (page.zoom !== 1) faults.push(`zoomed to ${page.zoom}`);
  if (page.scroll.w > page.viewport.w || page.scroll.h > page.viewport.h) {
    faults.push(`${page.scroll.w} x ${page.scroll.h} in a ${page.viewport.w} x ${
      page.viewport.h} screen`);
  }
  return faults;
}

// The page's background, around the canvas: the game never draws this colour.
const PAGE = [16, 16, 24];

// Where the canvas is drawn in a screenshot of `clip` (device pixels from the clip's corner): found
// from the picture, since a browser snaps a box that layout puts between device pixels to one side
// or the other. The first and last rows and columns along the middle that are not the page's
// background.
function drawnEdges(screen) {
  const page = (x, y) => {
    const i = (y * screen.width + x) * 3;
    return PAGE.every((value, k) => screen.rgb[i + k] === value);
  };
  const middleX = Math.floor(screen.width / 2);
  const middleY = Math.floor(screen.height / 2);
  let top = 0;
  while (top < screen.height && page(middleX, top)) ++top;
  let bottom = screen.height;
  while (bottom > top && page(middleX, bottom - 1)) --bottom;
  let left = 0;
  while (left < screen.width && page(left, middleY)) ++left;
  let right = screen.width;
  while (right > left && page(right - 1, middleY)) --right;
  return {top, bottom, left, right};
}

// A screenshot of the canvas brought back to the game's own 600 × 600 pixels, whatever size it is
// shown at: the device pixel at the middle of each game pixel, which a sharp (nearest) scaling
// shows in that pixel's colour. The picture is what lib/picture.mjs reads.
export async function gameShot(session) {
  if (!session.shownCanvas) {
    const box = await evaluate(session, () => {
      const rect = document.getElementById('canvas').getBoundingClientRect();
      return {x: rect.x, y: rect.y, w: rect.width, h: rect.height};
    });
    // A pixel of the page's background on each side, where the screen has it.
    const left = Math.max(0, Math.floor(box.x) - 1);
    const top = Math.max(0, Math.floor(box.y) - 1);
    const clip = {x: left, y: top, width: Math.ceil(box.x + box.w) + 1 - left,
                  height: Math.ceil(box.y + box.h) + 1 - top};
    const edges = drawnEdges(await session.driver.screenshot(clip));
    session.shownCanvas = {clip, edges};
  }
  const {clip, edges} = session.shownCanvas;
  const seconds = nowSeconds();
  const screen = await session.driver.screenshot(clip);
  const rgb = new Uint8Array(600 * 600 * 3);
  const across = (edges.right - edges.left) / 600;
  const down = (edges.bottom - edges.top) / 600;
  for (let y = 0; y < 600; ++y) {
    const row = edges.top + Math.floor((y + 0.5) * down);
    for (let x = 0; x < 600; ++x) {
      const column = edges.left + Math.floor((x + 0.5) * across);
      const from = (row * screen.width + column) * 3;
      rgb.set(screen.rgb.subarray(from, from + 3), (y * 600 + x) * 3);
    }
  }
  const picture = {width: 600, height: 600, rgb, seconds};
  session.last = picture;
  return picture;
}

// Takes game pictures until one satisfies `condition`, for at most `seconds`; null if none did.
export async function waitForGame(session, condition, seconds = PATIENCE) {
  const deadline = nowSeconds() + seconds;
  do {
    const picture = await gameShot(session);
    if (condition(picture)) return picture;
    await sleep(0.005);
  } while (nowSeconds() < deadline);
  return null;
}

// A finger put down at (x, y) of the viewport: {move(x, y), end()}.
export function fingerDown(session, x, y) {
  return session.page.touchscreen.touchStart(x, y);
}

// A tap as a person makes it: the finger stays down a tenth of a second and at least two
// refreshes, so a frame of the game sees it.
export async function tap(session, x, y) {
  const finger = await fingerDown(session, x, y);
  const down = nowSeconds();
  try {
    await twoFrames(session);
    const left = CLICK_SECONDS - (nowSeconds() - down);
    if (left > 0) await sleep(left);
  } finally {
    await finger.end();
  }
}

// The middle of the canvas as shown, where a tap starts a game.
export async function canvasMiddle(session) {
  const {canvas} = await pageLayout(session);
  return {x: canvas.x + canvas.w / 2, y: canvas.y + canvas.h / 2};
}

// The eight ways of the pad, by the keys each holds, and where each moves the square: x right and
// y down, as the playfield counts.
export const WAYS = {
  d: {dx: 1, dy: 0}, wd: {dx: 1, dy: -1}, w: {dx: 0, dy: -1}, wa: {dx: -1, dy: -1},
  a: {dx: -1, dy: 0}, sa: {dx: -1, dy: 1}, s: {dx: 0, dy: 1}, sd: {dx: 1, dy: 1},
};

// The point of the viewport toward `way` from the pad's middle, `reach` of the way to its edge.
export async function padPoint(session, way, reach = 0.7) {
  const {pad} = await pageLayout(session);
  const {dx, dy} = WAYS[way];
  const angle = Math.atan2(-dy, dx);
  const radius = pad.w / 2;
  return {x: pad.x + radius + Math.cos(angle) * radius * reach,
          y: pad.y + pad.h / 2 - Math.sin(angle) * radius * reach};
}

// Where the square stands still, in the game's own pixels (see stillSquare in browser.mjs). Null
// when the game ended first.
export const stillSquare = (session) => stillSquareIn(session, gameShot, PATIENCE);

// A game in play: the one going on, or a new one started with a tap on the game-over screen.
// Returns {fresh, square}: whether the tap started it, and where the square stands (null when a
// block covers it).
export async function inPlay(session) {
  let now = await gameShot(session);
  // Neither play with the square nor the game-over screen: a long frame carried the square out of
  // sight past an edge (its glow with it). Short pushes of the pad each way bring it back.
  for (const way of ['wa', 'wa', 'wa', 'd', 'd', 'd', 's', 's', 's']) {
    if (showsPlay(now) || showsGameOver(now)) break;
    const point = await padPoint(session, way);
    const finger = await fingerDown(session, point.x, point.y);
    try {
      await twoFrames(session);
    } finally {
      await finger.end();
    }
    now = await gameShot(session);
  }
  if (showsPlay(now)) return {fresh: false, square: findPlayer(now)};
  if (!await waitForGame(session, showsGameOver)) throw new Error('the game did not end');
  const middle = await canvasMiddle(session);
  await tap(session, middle.x, middle.y);
  const play = await waitForGame(session, showsPlay, 30);
  if (!play) throw new Error('a tap on the game-over screen did not start a game');
  return {fresh: true, square: findPlayer(play)};
}
