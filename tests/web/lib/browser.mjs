// The fixture of every browser test: Debian's Chromium, headless, with a fresh profile, the game's
// page in it, a player's mouse and keys, screenshots of the canvas, and evidence saved on failure.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

import {encodePng, decodePng} from './png.mjs';
import {showsPlay} from './picture.mjs';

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

// A tap on the page's sound, installed before any of the page's scripts runs: everything the page
// connects to its speakers also goes to an analyser of ours, and window.quenly2Sound() tells the
// level (root mean square of the last 2048 samples, 0 for silence) and the state of each audio
// context. The analyser hears what the player would hear, before Chromium's muting of headless
// output.
const SOUND_TAP = `(() => {
  const taps = [];
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (destination, ...rest) {
    const result = connect.call(this, destination, ...rest);
    if (destination instanceof AudioDestinationNode) {
      let tap = taps.find((each) => each.context === destination.context);
      if (!tap) {
        const analyser = destination.context.createAnalyser();
        analyser.fftSize = 2048;
        tap = {context: destination.context, analyser};
        taps.push(tap);
      }
      connect.call(this, tap.analyser);
    }
    return result;
  };
  window.quenly2Sound = () => taps.map(({context, analyser}) => {
    const samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    let sum = 0;
    for (const value of samples) sum += value * value;
    return {state: context.state, level: Math.sqrt(sum / samples.length)};
  });
})();`;

// Chromium as these tests run it: headless; no sandbox, since CI runs as root; none of its own
// connections to the outside, which a closed network refuses slowly; WebGL on SwiftShader, the
// software Vulkan that needs no graphics processor; colours as the page gives them.
//
// The page itself is composited in software, as Chromium does where it cannot use the graphics
// processor for that. Composited through SwiftShader as well, the page showed a new picture only
// once every one to five seconds, headless or in a window: the game's uncapped frames keep
// SwiftShader so busy that the compositor's own frames wait behind them. (A real graphics
// processor draws a frame of the game in far less time.)
const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
  '--disable-default-apps',
  '--disable-breakpad',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-gpu-compositing',
  '--force-color-profile=srgb',
  '--hide-scrollbars',
];

// Chromium's window: wide and tall enough for the whole page at its own size, an even width so the
// centred canvas starts on a whole pixel.
export const VIEWPORT = {width: 1000, height: 1000, deviceScaleFactor: 1};

// Runs `body(session)` with a browser of its own and a fresh profile. When `body` throws, saves the
// evidence (see saveEvidence) under ARTIFACTS/<name> unless a step already did; the browser, the
// profile and the test's servers go in any case.
export async function inBrowser(name, body) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quenly2-chromium-'));
  const session = {
    name, profile, browser: null, page: null, canvas: null, console: [], requests: [], kept: [],
    last: null, servers: [], navigated: 0,
  };
  fs.rmSync(path.join(ARTIFACTS, fileName(name)), {recursive: true, force: true});
  try {
    session.browser = await puppeteer.launch({
      executablePath: CHROMIUM,
      headless: true,
      userDataDir: profile,
      args: CHROMIUM_ARGS,
      defaultViewport: VIEWPORT,
      protocolTimeout: 120000,
    });
    session.page = await newPage(session);
    return await body(session);
  } catch (error) {
    if (!error.evidenceSaved) saveEvidence(session, '');
    throw error;
  } finally {
    await session.browser?.close().catch(() => {});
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
    saveEvidence(session, label);
    if (error instanceof Object) error.evidenceSaved = true;
    throw error;
  }
}

const fileName = (text) => text.replace(/[^A-Za-z0-9._-]+/g, '_');

async function newPage(session) {
  const page = (await session.browser.pages())[0] ?? await session.browser.newPage();
  await page.setViewport(VIEWPORT);
  await page.evaluateOnNewDocument(SOUND_TAP);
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

// Saves what a failed check leaves to look at: the last screenshot, the pictures kept with keep(),
// the page's console and every request it made.
function saveEvidence(session, label) {
  const folder = path.join(ARTIFACTS, fileName(session.name), fileName(label));
  try {
    fs.rmSync(folder, {recursive: true, force: true});
    fs.mkdirSync(folder, {recursive: true});
    if (session.last) fs.writeFileSync(path.join(folder, 'last.png'), encodePng(session.last));
    for (const [name, picture] of session.kept) {
      fs.writeFileSync(path.join(folder, `${fileName(name)}.png`), encodePng(picture));
    }
    fs.writeFileSync(path.join(folder, 'console.txt'), session.console.join('\n') + '\n');
    fs.writeFileSync(path.join(folder, 'requests.txt'), session.requests.join('\n') + '\n');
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

// Opens `url` in the test's page, as a player's address bar does, and notes when.
export async function open(session, url) {
  session.canvas = null;
  session.navigated = nowSeconds();
  await session.page.goto(url, {waitUntil: 'domcontentloaded', timeout: 60000});
}

// Evaluates `fn` in the page, trying again while the page is between two documents (a reload).
async function evaluate(session, fn, ...args) {
  for (;;) {
    try {
      return await session.page.evaluate(fn, ...args);
    } catch (error) {
      if (!/context was destroyed|Cannot find context|detached|navigat/i.test(error.message)) {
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

// Where the canvas is in the page, {x, y} of its top-left corner: 600 × 600 CSS pixels, one device
// pixel each, so a screenshot of it holds the game's own pixels.
export async function canvasPlace(session) {
  if (session.canvas) return session.canvas;
  const box = await evaluate(session, () => {
    const rect = document.getElementById('canvas').getBoundingClientRect();
    return {x: rect.x + window.scrollX, y: rect.y + window.scrollY, w: rect.width, h: rect.height};
  });
  if (box.w !== 600 || box.h !== 600) {
    throw new Error(`the canvas is ${box.w} x ${box.h} in the page, not 600 x 600`);
  }
  // Chromium draws a box that layout puts between pixels at the nearest whole one.
  session.canvas = {x: Math.round(box.x), y: Math.round(box.y)};
  return session.canvas;
}

// A screenshot of the canvas as the player sees it, composited by Chromium.
export async function shot(session) {
  const {x, y} = await canvasPlace(session);
  const seconds = nowSeconds();
  const bytes = await session.page.screenshot({
    type: 'png', clip: {x, y, width: 600, height: 600}, optimizeForSpeed: true,
  });
  const picture = {...decodePng(Buffer.from(bytes)), seconds};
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

// Moves the pointer to the middle of the canvas and holds the left button down until play shows,
// as a player's click does; returns the first picture of play, or null when play never showed.
export async function startPlay(session, seconds = 30) {
  const {x, y} = await canvasPlace(session);
  await session.page.mouse.move(x + 300, y + 300);
  await session.page.mouse.down();
  try {
    return await waitFor(session, showsPlay, seconds);
  } finally {
    await session.page.mouse.up();
  }
}

// Holds a key down or lets it go: the key that types `key` in a US layout.
export async function pressKey(session, key) {
  await session.page.keyboard.down(key);
}
export async function releaseKey(session, key) {
  await session.page.keyboard.up(key);
}

// The level and state of each audio context of the page, through the tap (see SOUND_TAP).
export async function soundLevels(session) {
  return evaluate(session, () => window.quenly2Sound());
}
