// Measures the web game in a browser engine, by hand (never by the tests: timings depend on the
// machine and its load): the size of each file of the page, then, in the same browser,
//   - the refreshes a second of a bare page that redraws a 600 × 600 WebGL canvas on every refresh
//     (what the browser can show at best on this machine: with software GL every picture costs),
//   - the refreshes a second of the game's page on its game-over screen and during play, and the
//     ratio of each to the bare page's,
//   - the game's frames a second, and the page's main-thread time per game frame.
//
//   node tests/web/measure.mjs [--engine chromium|firefox|webkit] [--build threads|nothreads]
//                              [--seconds S] [SITE]
//
// SITE is build-web/site by default; S (8) the seconds measured on each screen. The page is served
// with the cross-origin isolation headers for the build with threads (the default) and without them
// for the build without threads. Firefox and WebKit run in a window of an X server of their own,
// as the tests run them.
//
// "Refreshes" are the page's requestAnimationFrame callbacks, how often the browser makes a new
// picture of the page; "game frames" are the game's frames, counted where the browser hands them
// to the game: requestAnimationFrame callbacks of the game's own (one frame per refresh), or the
// messages an older build posted to itself for each next frame ("setimmediate" timing). Both are
// counted by a script the page gets before its own, with the time each frame took.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';
import {BARE_PAGE, commandLine} from './lib/measuring.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const {args, option} = commandLine();
const engine = option('--engine', process.env.QUENLY2_BROWSER ?? 'chromium');
const seconds = Number(option('--seconds', '8'));
const build = option('--build', 'threads');
if (build !== 'threads' && build !== 'nothreads') {
  console.error(`--build is threads or nothreads, not ${build}`);
  process.exit(2);
}
process.env.QUENLY2_BROWSER = engine;

// Firefox and WebKit need a display: the same command again inside an X server of its own.
if (engine !== 'chromium' && !process.env.QUENLY2_MEASURE_IN_WINDOW) {
  const run = spawnSync(path.join(here, '..', 'support', 'in_xvfb.sh'),
                        [process.execPath, ...process.argv.slice(1)], {
                          stdio: 'inherit',
                          env: {...process.env, QUENLY2_MEASURE_IN_WINDOW: '1',
                                QUENLY2_XVFB_SCREEN: '1280x1024x24'},
                        });
  process.exit(run.status ?? 1);
}

const {SITE, evaluate, inBrowser, open, openGame, own, shot, sleep, startPlay, waitFor} =
    await import('./lib/browser.mjs');
const {showsGameOver, showsGameOverText, showsPlay} = await import('./lib/picture.mjs');
const {serveFolder} = await import('./lib/server.mjs');

const site = path.resolve(args[0] ?? SITE);

// Counts the page's refreshes with a requestAnimationFrame loop of its own, and the game's frames
// with the time each took, wrapping the two ways a frame reaches the game.
const COUNTERS = `(() => {
  const counts = {refreshes: 0, frames: 0, frameMs: 0};
  window.quenly2Counts = () => ({...counts, now: performance.now()});
  const animationFrame = window.requestAnimationFrame.bind(window);
  const refresh = () => { ++counts.refreshes; animationFrame(refresh); };
  animationFrame(refresh);
  const timed = (fn, self, argument) => {
    const start = performance.now();
    try {
      return fn.call(self, argument);
    } finally {
      ++counts.frames;
      counts.frameMs += performance.now() - start;
    }
  };
  window.requestAnimationFrame = (callback) => animationFrame((time) => timed(callback, window, time));
  const addListener = window.addEventListener;
  window.addEventListener = function (type, listener, options) {
    if (type !== 'message' || typeof listener !== 'function') {
      return addListener.call(this, type, listener, options);
    }
    return addListener.call(this, type, function (event) {
      if (event.data !== 'setimmediate') return listener.call(this, event);
      return timed(listener, this, event);
    }, options);
  };
})();`;


console.log(`Files of ${site} (bytes, and gzip -9 for a host that compresses):`);
for (const name of fs.readdirSync(site).sort()) {
  const file = path.join(site, name);
  if (!fs.statSync(file).isFile()) continue;
  const bytes = fs.readFileSync(file);
  console.log(`  ${name.padEnd(28)} ${String(bytes.length).padStart(9)} ${
    String(zlib.gzipSync(bytes, {level: 9}).length).padStart(9)}`);
}

const counts = (session) => evaluate(session, () => window.quenly2Counts());
// What the page did between two readings of its counters: refreshes and game frames a second,
// and the milliseconds of main-thread time per game frame.
function rates(start, end) {
  const span = (end.now - start.now) / 1000;
  const frames = end.frames - start.frames;
  return {
    seconds: span,
    refreshes: (end.refreshes - start.refreshes) / span,
    frames: frames / span,
    frameMs: frames > 0 ? (end.frameMs - start.frameMs) / frames : 0,
  };
}
// The rates over several stretches, weighted by their length.
function together(stretches) {
  const total = stretches.reduce((sum, s) => sum + s.seconds, 0);
  const mean = (key) => stretches.reduce((sum, s) => sum + s[key] * s.seconds, 0) / total;
  const frames = stretches.reduce((sum, s) => sum + s.frames * s.seconds, 0);
  return {
    seconds: total, refreshes: mean('refreshes'), frames: mean('frames'),
    frameMs: frames > 0 ? stretches.reduce((sum, s) => sum + s.frameMs * s.frames * s.seconds, 0) /
                          frames : 0,
  };
}

const results = {};
// The bare page first, in a browser of its own (WebKit's driver stops answering scripts in a page
// opened after the game's): the same engine, window and machine as the game's page.
await inBrowser('measure-bare', async (session) => {
  const bare = own(session, await serveFolder(site, {pages: {'bare.html': BARE_PAGE},
                                                      inject: [COUNTERS]}));
  await open(session, `${bare.url}bare.html`);
  await sleep(1);
  const bareStart = await counts(session);
  await sleep(seconds);
  results.bare = rates(bareStart, await counts(session));
});

await inBrowser('measure', async (session) => {
  const server = own(session, await serveFolder(site, {inject: [COUNTERS],
                                                      isolation: build === 'threads'}));
  await openGame(session, server.url);
  if (!await waitFor(session, showsGameOverText, 120)) throw new Error('no game-over screen');
  await sleep(1);
  // The game-over screen stands still: one stretch, with no screenshot taken meanwhile.
  const overStart = await counts(session);
  await sleep(seconds);
  results.gameOver = rates(overStart, await counts(session));

  // Play, a second at a time with no screenshot meanwhile (a screenshot takes processor time from
  // the page); a second counts when play still shows at its end, since nothing but a click starts
  // a game again. New games until `seconds` of play are measured.
  const play = [];
  const measured = () => play.reduce((sum, stretch) => sum + stretch.seconds, 0);
  for (let game = 1; game <= 20 && measured() < seconds; ++game) {
    if (!await waitFor(session, showsGameOver, 120)) throw new Error('a game did not end');
    if (!await startPlay(session)) throw new Error('a click did not start a game');
    for (;;) {
      const start = await counts(session);
      await sleep(1);
      const end = await counts(session);
      if (!showsPlay(await shot(session))) break;
      play.push(rates(start, end));
    }
  }
  if (play.length === 0) throw new Error('no second of play could be measured');
  results.play = together(play);
});

const line = (label, r) => `  ${label.padEnd(18)} ${r.refreshes.toFixed(1).padStart(6)} refreshes/s${
  results.bare ? ` (${(r.refreshes / results.bare.refreshes).toFixed(2)} of the bare page's)` : ''}${
  r.frames > 0 ? `, ${r.frames.toFixed(1)} game frames/s, ${r.frameMs.toFixed(2)} ms of main ` +
                 'thread per frame' : ''}, over ${r.seconds.toFixed(1)} s`;
console.log(`${engine}, ${site}, the build ${build === 'threads' ? 'with' : 'without'} threads:`);
console.log(`  ${'bare WebGL page'.padEnd(18)} ${results.bare.refreshes.toFixed(1).padStart(6)} ` +
            `refreshes/s, over ${results.bare.seconds.toFixed(1)} s`);
console.log(line('game-over screen', results.gameOver));
console.log(line('play', results.play));
