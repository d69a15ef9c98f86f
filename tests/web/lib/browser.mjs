// The fixture of every browser test: a browser of Debian's with a fresh profile (Chromium headless,
// Firefox ESR or WebKitGTK in a window of the test's X server), the game's page in it, a player's
// mouse and keys, screenshots of the canvas, and evidence saved on failure.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

import {encodePng, decodePng} from './png.mjs';
import {findPlayer, showsGameOver, showsPlay} from './picture.mjs';
import {TAP} from './tap.mjs';
import {WebDriverSession, findMiniBrowser, startDriver} from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

// The web game's folder (index.html and what it loads), the browser, and where a failed test's
// evidence goes; CTest sets all three.
export const SITE = path.resolve(process.env.QUENLY2_WEB_SITE ??
                                 path.join(here, '..', '..', '..', 'build-web', 'site'));
export const CHROMIUM = process.env.QUENLY2_CHROMIUM ?? '/usr/bin/chromium';
export const ARTIFACTS = process.env.QUENLY2_WEB_ARTIFACTS ??
                         path.join(os.tmpdir(), 'quenly2-web-artifacts');

// Seconds on a steady clock: the time base of every measurement in these tests.
export const nowSeconds = () => performance.now() / 1000;
export const sleep = (seconds) => new Promise((done) => setTimeout(done, seconds * 1000));


// The engine the test plays in, as CTest names it: "chromium" (the default), "firefox" or
// "webkit".
export const ENGINE = process.env.QUENLY2_BROWSER ?? 'chromium';
export const FIREFOX = process.env.QUENLY2_FIREFOX ?? '/usr/bin/firefox-esr';

// Chromium as these tests run it: headless, with what a player's Chromium does by default, but for
// WebGL on SwiftShader (software Vulkan; this machine has no graphics processor, and Chromium
// turns software WebGL on only when asked). The rest keeps the test to itself: no sandbox, since
// CI runs as root, and none of Chromium's own connections to the outside, which a closed network
// refuses slowly. Of puppeteer's own flags, those that change how a page's tasks, frames and input
// are scheduled (no throttling of a page in the background, no guard against a flood of messages,
// input before the first picture) are left out: no player has them.
const PUPPETEER_FLAGS_LEFT_OUT = [
  '--disable-background-timer-throttling',
  '--disable-backgrounding-occluded-windows',
  '--disable-renderer-backgrounding',
  '--disable-ipc-flooding-protection',
  '--allow-pre-commit-input',
];
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
  '--disable-default-apps',
  '--disable-breakpad',
  '--enable-unsafe-swiftshader',
];

// The window every engine gets: wide and tall enough for the whole page at its own size, an even
// width so the centred canvas starts on a whole pixel.
export const VIEWPORT = {width: 1000, height: 900, deviceScaleFactor: 1};

// Firefox as a player has it, in a window of the X server the test runs in (headless Firefox has
// no WebGL here; in a window it draws WebGL on Mesa's llvmpipe), driven over WebDriver BiDi. The
// preferences keep it from asking anything of the outside and from showing first-run pages.
async function launchFirefox(session) {
  if (!process.env.DISPLAY) throw new Error('Firefox needs an X display: run it under in_xvfb.sh');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: FIREFOX,
    headless: false,
    userDataDir: session.profile,
    defaultViewport: VIEWPORT,
    args: [`--width=${VIEWPORT.width + 40}`, `--height=${VIEWPORT.height + 160}`],
    extraPrefsFirefox: {
      'app.update.enabled': false,
      'browser.shell.checkDefaultBrowser': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'browser.safebrowsing.update.enabled': false,
      'extensions.update.enabled': false,
    },
    protocolTimeout: 120000,
  });
  return browser;
}

// WebKitGTK's MiniBrowser in a window of the test's X server, through WebKitWebDriver. It gets
// SharedArrayBuffer (JSC_useSharedArrayBuffer=1) as Safari has it, for the game with threads,
// unless QUENLY2_WEBKIT_SHARED_MEMORY is 0: then it is WebKitGTK as Debian ships it, with none.
export const WEBKIT_SHARED_MEMORY = process.env.QUENLY2_WEBKIT_SHARED_MEMORY !== '0';
async function launchWebKit(session) {
  if (!process.env.DISPLAY) throw new Error('WebKit needs an X display: run it under in_xvfb.sh');
  const driver = await startDriver(WEBKIT_SHARED_MEMORY ? {JSC_useSharedArrayBuffer: '1'} : {});
  session.closers.push(() => driver.close());
  // Navigation waits for the page's load event (the "normal" strategy): with "eager", which returns
  // once the document is parsed, WebKit's driver left the next script unanswered in a good part of
  // the sessions.
  const webdriver = await WebDriverSession.create(driver.url, {
    'webkitgtk:browserOptions': {binary: findMiniBrowser(), args: ['--automation']},
  });
  session.closers.unshift(() => webdriver.end());
  await webdriver.setTimeouts({script: 120000, pageLoad: 60000});
  // The window's size, so that its viewport is at least VIEWPORT (the window's own parts take
  // some of it).
  await webdriver.setWindowRect({x: 0, y: 0, width: VIEWPORT.width, height: VIEWPORT.height});
  return webdriver;
}

// What the tests ask of a page, the same in every engine: puppeteer's Page for Chromium (DevTools
// protocol) and Firefox (WebDriver BiDi), the WebDriver client for WebKit. Coordinates are CSS
// pixels of the viewport; every page is shown at one device pixel per CSS pixel.
function puppeteerPage(page) {
  return {
    goto: (url, seconds) => page.goto(url, {waitUntil: 'domcontentloaded',
                                            timeout: seconds * 1000}),
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    screenshot: async (clip) => decodePng(Buffer.from(await page.screenshot({
      type: 'png', clip, ...(ENGINE === 'chromium' ? {optimizeForSpeed: true} : {}),
    }))),
    move: (x, y) => page.mouse.move(x, y),
    down: () => page.mouse.down(),
    up: () => page.mouse.up(),
    keyDown: (key) => page.keyboard.down(key),
    keyUp: (key) => page.keyboard.up(key),
  };
}

function webdriverPage(webdriver) {
  const mouse = (action) => webdriver.performActions([
    {type: 'pointer', id: 'mouse', parameters: {pointerType: 'mouse'}, actions: [action]}]);
  const key = (action) => webdriver.performActions([
    {type: 'key', id: 'keyboard', actions: [action]}]);
  return {
    // Then waits until scripts run in the new document, as they do at once in the other engines.
    goto: async (url) => {
      await webdriver.navigate(url);
      for (;;) {
        const ready = await webdriver.executeSync(
            'return document.readyState !== "loading" && location.href === arguments[0];', [url]);
        if (ready) return;
        await sleep(0.02);
      }
    },
    // The function's source runs in the page with its arguments, synchronously; only a promise
    // that it returns is then waited for with an asynchronous script. What it throws comes back as
    // an error.
    evaluate: async (fn, ...args) => {
      let answer = await webdriver.executeSync(
          `try {
             const value = (${fn.toString()}).apply(null, arguments[0]);
             if (value && typeof value.then === 'function') {
               window.quenly2Pending = value;
               return {pending: true};
             }
             return {value: value === undefined ? null : value};
           } catch (error) {
             return {error: String(error && error.message || error)};
           }`, [args]);
      if (answer?.pending) {
        answer = await webdriver.executeAsync(
            `const done = arguments[arguments.length - 1];
             window.quenly2Pending.then(
               (value) => done({value: value === undefined ? null : value}),
               (error) => done({error: String(error && error.message || error)}));`);
      }
      if (answer?.error !== undefined) throw new Error(`in the page: ${answer.error}`);
      return answer?.value;
    },
    // WebDriver's screenshot is the viewport's; the clip is cut out of it.
    screenshot: async (clip) => crop(decodePng(await webdriver.screenshot()), clip),
    move: (x, y) => mouse({type: 'pointerMove', duration: 0, origin: 'viewport',
                           x: Math.round(x), y: Math.round(y)}),
    down: () => mouse({type: 'pointerDown', button: 0}),
    up: () => mouse({type: 'pointerUp', button: 0}),
    keyDown: (value) => key({type: 'keyDown', value}),
    keyUp: (value) => key({type: 'keyUp', value}),
  };
}

function crop(picture, {x, y, width, height}) {
  if (x < 0 || y < 0 || x + width > picture.width || y + height > picture.height) {
    throw new Error(`the canvas at (${x}, ${y}) lies outside the ${picture.width} x ${
      picture.height} viewport`);
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let row = 0; row < height; ++row) {
    const from = ((y + row) * picture.width + x) * 3;
    rgb.set(picture.rgb.subarray(from, from + width * 3), row * width * 3);
  }
  return {width, height, rgb};
}

// Runs `body(session)` with a browser of its own and a fresh profile, in ENGINE. When `body`
// throws, saves the evidence (see saveEvidence) under ARTIFACTS/<name> unless a step already did;
// the browser, the profile and the test's servers go in any case.
export async function inBrowser(name, body) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `quenly2-${ENGINE}-`));
  const session = {
    name: `${name}-${ENGINE}${ENGINE === 'webkit' && !WEBKIT_SHARED_MEMORY ? '-debian' : ''}`,
    engine: ENGINE, profile, browser: null, page: null, driver: null,
    canvas: null, console: [], requests: [], kept: [], last: null, servers: [], navigated: 0,
    closers: [],
  };
  fs.rmSync(path.join(ARTIFACTS, fileName(session.name)), {recursive: true, force: true});
  try {
    if (ENGINE === 'webkit') {
      session.driver = webdriverPage(await launchWebKit(session));
    } else {
      if (ENGINE === 'firefox') {
        session.browser = await launchFirefox(session);
      } else if (ENGINE === 'chromium') {
        session.browser = await puppeteer.launch({
          executablePath: CHROMIUM,
          headless: true,
          userDataDir: profile,
          args: CHROMIUM_ARGS,
          ignoreDefaultArgs: PUPPETEER_FLAGS_LEFT_OUT,
          defaultViewport: VIEWPORT,
          protocolTimeout: 120000,
        });
      } else {
        throw new Error(`QUENLY2_BROWSER is "${ENGINE}", not chromium, firefox or webkit`);
      }
      session.page = await newPage(session);
      session.driver = puppeteerPage(session.page);
    }
    return await body(session);
  } catch (error) {
    if (!error.evidenceSaved) await saveEvidence(session, '');
    throw error;
  } finally {
    await session.browser?.close().catch(() => {});
    for (const close of session.closers) await close().catch(() => {});
    for (const server of session.servers) await server.close();
    fs.rmSync(profile, {recursive: true, force: true, maxRetries: 3});
  }
}

// Runs one case of a test, `fn()`; when it throws, saves the evidence under
// ARTIFACTS/<test>/<label> and lets the error go on. The pictures kept belong to the case.
export async function step(session, label, fn) {
  session.kept = [];
  try {
    return await fn();
  } catch (error) {
    await saveEvidence(session, label);
    if (error instanceof Object) error.evidenceSaved = true;
    throw error;
  }
}

const fileName = (text) => text.replace(/[^A-Za-z0-9._-]+/g, '_');

async function newPage(session) {
  const page = (await session.browser.pages())[0] ?? await session.browser.newPage();
  await page.setViewport(VIEWPORT);
  await page.evaluateOnNewDocument(TAP);
  page.on('console', (message) => session.console.push(`[${message.type()}] ${message.text()}`));
  page.on('pageerror', (error) => session.console.push(`[page error] ${error.message}`));
  page.on('request', (request) => session.requests.push(request.url()));
  page.on('requestfailed', (request) =>
    session.console.push(`[request failed] ${request.url()}: ${request.failure()?.errorText}`));
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) session.console.push(`[navigated] ${frame.url()}`);
  });
  return page;
}

// The page's console lines: as the browser reported them (Chromium, Firefox), or as the tap kept
// them in the page (WebKit, whose WebDriver does not report them).
export async function consoleLines(session) {
  if (session.page) return session.console;
  try {
    return (await session.driver.evaluate(() => window.quenly2Console?.() ?? [])) ?? [];
  } catch (error) {
    return [`(the console could not be read: ${error.message})`];
  }
}

// Every address the page asked for: as the browser reported the requests (Chromium, Firefox), or
// from the page's own record of what it loaded (WebKit).
export async function requestedUrls(session) {
  if (session.page) return session.requests;
  return session.driver.evaluate(() => [
    location.href, ...performance.getEntriesByType('resource').map((entry) => entry.name)]);
}

// Saves what a failed check leaves to look at: the last screenshot, the pictures kept with keep(),
// the page's console and every request it made.
async function saveEvidence(session, label) {
  const folder = path.join(ARTIFACTS, fileName(session.name), fileName(label));
  try {
    fs.rmSync(folder, {recursive: true, force: true});
    fs.mkdirSync(folder, {recursive: true});
    if (session.last) fs.writeFileSync(path.join(folder, 'last.png'), encodePng(session.last));
    for (const [name, picture] of session.kept) {
      fs.writeFileSync(path.join(folder, `${fileName(name)}.png`), encodePng(picture));
    }
    const lines = session.driver ? await consoleLines(session) : session.console;
    fs.writeFileSync(path.join(folder, 'console.txt'), lines.join('\n') + '\n');
    const requests = session.driver ? await requestedUrls(session).catch(() => []) : [];
    fs.writeFileSync(path.join(folder, 'requests.txt'), requests.join('\n') + '\n');
    console.error(`Browser test evidence (screenshots, console, requests) is in ${folder}`);
  } catch (error) {
    console.error(`could not save the evidence in ${folder}: ${error.message}`);
  }
}

// Keeps a picture to be saved with the evidence if the test fails, in place of one kept before
// under the same label.
export function keep(session, label, picture) {
  const index = session.kept.findIndex(([name]) => name === label);
  if (index >= 0) session.kept[index] = [label, picture];
  else session.kept.push([label, picture]);
}

// Remembers a server of the test's, to be closed with the browser and its requests saved.
export function own(session, server) {
  session.servers.push(server);
  return server;
}

// Opens `url` in the test's page, as a player's address bar does, and notes when. Puppeteer's
// engines give up once the page's document has not come within `seconds`.
export async function open(session, url, seconds = 60) {
  session.canvas = null;
  session.navigated = nowSeconds();
  await session.driver.goto(url, seconds);
}

// Evaluates `fn` in the page (with `args`, waiting for a promise it returns), trying again while
// the page is between two documents (a reload).
export async function evaluate(session, fn, ...args) {
  for (;;) {
    try {
      return await session.driver.evaluate(fn, ...args);
    } catch (error) {
      if (!/context was destroyed|Cannot find context|detached|navigat|no such (window|frame)/i
               .test(error.message)) {
        throw error;
      }
      await sleep(0.05);
    }
  }
}

// What the page tells the player: its state ("loading", "running" or "error", as
// document.body.dataset.state holds it) and the words of its status element.
export async function pageWords(session) {
  return evaluate(session, () => ({
    state: document.body?.dataset.state ?? '',
    status: document.getElementById('status')?.innerText ?? '',
    title: document.title,
    text: document.body?.innerText ?? '',
  }));
}

// Waits until the page's state is one of `states`, for at most `seconds` (long: it only catches a
// hang); returns what the page says then.
export async function waitForState(session, states, seconds = 90) {
  const deadline = nowSeconds() + seconds;
  let words;
  do {
    words = await pageWords(session);
    if (states.includes(words.state)) return words;
    await sleep(0.05);
  } while (nowSeconds() < deadline);
  throw new Error(`the page stayed "${words.state}" for ${seconds} s, not ${states.join(' or ')}; ` +
                  `it says: ${words.status}`);
}

// Opens the game at `url` and waits for it to run; fails with the page's words when it does not.
export async function openGame(session, url) {
  await open(session, url);
  const words = await waitForState(session, ['running', 'error']);
  if (words.state !== 'running') {
    throw new Error(`the page did not start the game; it says: ${words.status}`);
  }
}

// Where the canvas is in the viewport, {x, y} of its top-left corner: 600 × 600 CSS pixels, one
// device pixel each, so a screenshot of it holds the game's own pixels. The page must not scroll.
export async function canvasPlace(session) {
  if (session.canvas) return session.canvas;
  const box = await evaluate(session, () => {
    const rect = document.getElementById('canvas').getBoundingClientRect();
    return {x: rect.x, y: rect.y, w: rect.width, h: rect.height, scale: devicePixelRatio,
            scrolled: window.scrollX !== 0 || window.scrollY !== 0,
            viewport: {w: document.documentElement.clientWidth,
                       h: document.documentElement.clientHeight}};
  });
  if (box.w !== 600 || box.h !== 600 || box.scale !== 1) {
    throw new Error(`the canvas is ${box.w} x ${box.h} in the page at ${box.scale} device pixels ` +
                    'a pixel, not 600 x 600 at 1');
  }
  if (box.scrolled || box.x < 0 || box.y < 0 || box.x + 600 > box.viewport.w ||
      box.y + 600 > box.viewport.h) {
    throw new Error(`the canvas at (${box.x}, ${box.y}) is not wholly in the ${box.viewport.w} x ${
      box.viewport.h} viewport`);
  }
  // Browsers draw a box that layout puts between pixels at the nearest whole one.
  session.canvas = {x: Math.round(box.x), y: Math.round(box.y), viewport: box.viewport};
  return session.canvas;
}

// A screenshot of the canvas as the player sees it, composited by the browser.
export async function shot(session) {
  const {x, y} = await canvasPlace(session);
  const seconds = nowSeconds();
  const picture = {...await session.driver.screenshot({x, y, width: 600, height: 600}), seconds};
  session.last = picture;
  return picture;
}

// Takes screenshots until one satisfies `condition`, for at most `seconds`; null if none did.
export async function waitFor(session, condition, seconds) {
  const deadline = nowSeconds() + seconds;
  do {
    const picture = await shot(session);
    if (condition(picture)) return picture;
    await sleep(0.005);
  } while (nowSeconds() < deadline);
  return null;
}

// Where the square stands still: pictures taken by `take` (the canvas's screenshot by default) until
// two, a tenth of a second apart or more, show it at the same spot with no other spot between (it
// moves 500 pixels a second when it moves). Null when the game ended first; throws after `seconds`.
export async function stillSquare(session, take = shot, seconds = 60) {
  const deadline = nowSeconds() + seconds;
  let spot = null;
  let since = 0;
  while (nowSeconds() < deadline) {
    const picture = await take(session);
    if (showsGameOver(picture)) return null;
    const place = findPlayer(picture);
    if (!place) continue;
    if (place.x !== spot?.x || place.y !== spot?.y) {
      spot = place;
      since = picture.seconds;
    } else if (picture.seconds - since >= 0.1) {
      return spot;
    }
  }
  throw new Error(`the square did not stand still within ${seconds} s`);
}

// How long a person's click holds the button down.
export const CLICK_SECONDS = 0.1;

// Clicks at (x, y) of the canvas as a person does: the button goes down, stays down about a tenth
// of a second, and comes up. The game reads the button as held in a frame, so the button stays
// down until the page has also shown two refreshes since it went down (one frame of the game at
// least has seen it), which a tenth of a second always covers at a display's rate but a busy
// machine may not.
export async function click(session, x, y) {
  const place = await canvasPlace(session);
  await session.driver.move(place.x + x, place.y + y);
  await session.driver.down();
  const down = nowSeconds();
  try {
    await evaluate(session, () => new Promise((done) => {
      requestAnimationFrame(() => requestAnimationFrame(() => done()));
    }));
    const left = CLICK_SECONDS - (nowSeconds() - down);
    if (left > 0) await sleep(left);
  } finally {
    await session.driver.up();
  }
}

// How many games the page's game has started, from the tap (lib/tap.mjs); null where the tests
// cannot ask (the game in a frame of another page).
const gamesStarted = (session) => evaluate(session, () => window.quenly2Games?.() ?? null);

// Clicks the middle of the canvas, as a player starts a game on the game-over screen; returns the
// first picture of play, or null when play did not show within `seconds`. On a very busy machine a
// game's first frames can be long enough for the blocks born meanwhile to fall onto the square,
// and the game may start and end between two screenshots: the click did start one, so a new game
// is started, as a player would click again.
export async function startPlay(session, seconds = 30) {
  const deadline = nowSeconds() + seconds;
  for (;;) {
    const before = await gamesStarted(session);
    await click(session, 300, 300);
    do {
      // Counted before the picture is taken: a game-over screen seen after a start is the end of
      // that game, not the screen the click came to.
      const started = before !== null && await gamesStarted(session) > before;
      const picture = await shot(session);
      if (showsPlay(picture)) return picture;
      if (started && showsGameOver(picture)) break;
      await sleep(0.005);
    } while (nowSeconds() < deadline);
    if (nowSeconds() >= deadline) return null;
    console.log('a game started and ended between two screenshots; starting another');
  }
}

// Holds a key down or lets it go: the key that types `key` in a US layout.
export async function pressKey(session, key) {
  await session.driver.keyDown(key);
}
export async function releaseKey(session, key) {
  await session.driver.keyUp(key);
}

// The level and state of each audio context of the page, through the tap (see lib/tap.mjs).
export async function soundLevels(session) {
  return evaluate(session, () => window.quenly2Sound?.() ?? []);
}
