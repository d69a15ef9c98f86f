// Measures the web game in headless Chromium, by hand (never by the tests: timings depend on the
// machine and its load): the size of each file of the page, the time from navigation to the
// game-over screen, and the frames a second the page gets during real play.
//
//   node tests/web/measure.mjs [SITE [RUNS]]     (SITE: build-web/site; RUNS: 3)
//
// Frames are counted as the browser hands them to the game: Emscripten's main loop, paced as soon
// as the browser allows, asks for each next frame with a message the page posts to itself
// ("setimmediate"); a listener put in before the page's scripts counts those messages while play
// shows. The display's own refresh (requestAnimationFrame) is counted beside them.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  SITE, inBrowser, nowSeconds, openGame, own, shot, sleep, startPlay, waitFor,
} from './lib/browser.mjs';
import {showsGameOver, showsGameOverText, showsPlay} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

const site = path.resolve(process.argv[2] ?? SITE);
const runs = Number(process.argv[3] ?? 3);

const COUNTERS = `(() => {
  window.quenly2Counts = {frames: 0, refreshes: 0};
  addEventListener('message', (event) => {
    if (event.data === 'setimmediate') ++window.quenly2Counts.frames;
  }, true);
  const refresh = () => {
    ++window.quenly2Counts.refreshes;
    requestAnimationFrame(refresh);
  };
  requestAnimationFrame(refresh);
})();`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

console.log(`Files of ${site} (bytes, and gzip -9 for a host that compresses):`);
for (const name of fs.readdirSync(site).sort()) {
  const bytes = fs.readFileSync(path.join(site, name));
  console.log(`  ${name.padEnd(28)} ${String(bytes.length).padStart(9)} ${
    String(zlib.gzipSync(bytes, {level: 9}).length).padStart(9)}`);
}

const toGameOver = [];
const framesPerSecond = [];
const refreshesPerSecond = [];
for (let run = 1; run <= runs; ++run) {
  await inBrowser(`measure-${run}`, async (session) => {
    await session.page.evaluateOnNewDocument(COUNTERS);
    const server = own(session, await serveFolder(site));
    await openGame(session, server.url);
    const screen = await waitFor(session, showsGameOverText, 120);
    toGameOver.push(screen.seconds - session.navigated);
    // A few games: the frames of each second of play, counted with no screenshot taken meanwhile
    // (a screenshot takes processor time from the game); a second counts when play still shows
    // at its end, as nothing but a click starts a game again.
    for (let game = 1; game <= 3; ++game) {
      await waitFor(session, showsGameOver, 120);
      await startPlay(session);
      const counts = () => session.page.evaluate(() => ({...window.quenly2Counts}));
      for (;;) {
        const start = {...await counts(), seconds: nowSeconds()};
        await sleep(1);
        const end = {...await counts(), seconds: nowSeconds()};
        if (!showsPlay(await shot(session))) break;
        const seconds = end.seconds - start.seconds;
        framesPerSecond.push((end.frames - start.frames) / seconds);
        refreshesPerSecond.push((end.refreshes - start.refreshes) / seconds);
        console.log(`run ${run}, game ${game}: ${framesPerSecond.at(-1).toFixed(0)} frames/s, ` +
                    `display ${refreshesPerSecond.at(-1).toFixed(0)}/s`);
      }
    }
  });
}
console.log(`navigation to the game-over screen: ${toGameOver.map((s) => s.toFixed(2)).join(', ')} s` +
            ` (median ${median(toGameOver).toFixed(2)} s)`);
console.log(`frames per second during play: median ${median(framesPerSecond).toFixed(0)} over ${
  framesPerSecond.length} seconds of play; the display refreshed ${
  median(refreshesPerSecond).toFixed(0)} times a second`);
