// Measures a player's first visit to the web game, by hand (never by the tests: timings depend on
// the machine, its load and the connection): headless Chromium with an empty cache opens the page
// from a plain host (no compression; the file's length and type, nothing else), optionally over a
// throttled connection, and waits for the game-over screen. Prints each file's bytes on the wire,
// their sum, and the seconds from navigation to the game's first picture and to its game-over
// screen with its three lines of text.
//
//   node tests/web/first-visit.mjs [--build threads|nothreads] [--throttle] [--runs N] [SITE]
//
// SITE is build-web/site by default. --throttle: 1.44 Mbit/s down, 675 kbit/s up and 150 ms of
// latency (a phone's slow mobile connection), through Chromium's own network emulation. The page is
// served with the cross-origin isolation headers for the build with threads (the default) and
// without them for the build without threads. --runs N (1): visits, each in a new browser, with the
// median's figures printed last.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import process from 'node:process';

import {SITE, evaluate, inBrowser, nowSeconds, open, sleep, waitFor} from './lib/browser.mjs';
import {showsGameOverText} from './lib/picture.mjs';
import {commandLine} from './lib/measuring.mjs';

const {args, option, flag} = commandLine();
const build = option('--build', 'threads');
const runs = Number(option('--runs', '1'));
const throttle = flag('--throttle');
if (build !== 'threads' && build !== 'nothreads') {
  console.error(`--build is threads or nothreads, not ${build}`);
  process.exit(2);
}
if (process.env.QUENLY2_BROWSER && process.env.QUENLY2_BROWSER !== 'chromium') {
  console.error('first-visit.mjs measures in Chromium, whose network emulation it uses');
  process.exit(2);
}
const site = path.resolve(args[0] ?? SITE);

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.png': 'image/png', '.ogg': 'audio/ogg', '.wav': 'audio/wav',
  '.ttf': 'font/ttf',
};
// A plain static host: the file as it is, its length and type; the isolation headers when asked.
function plainHost(root, isolation) {
  const server = http.createServer((request, response) => {
    let name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).slice(1);
    if (name === '') name = 'index.html';
    const file = path.resolve(root, name);
    let body;
    try {
      if (!file.startsWith(path.resolve(root) + path.sep)) throw new Error('outside');
      body = fs.readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const headers = {'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream',
                     'Content-Length': body.length, 'Cache-Control': 'no-cache'};
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
    }
    response.writeHead(200, headers).end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function visit() {
  const server = await plainHost(site, build === 'threads');
  try {
    return await inBrowser('first-visit', async (session) => {
      const cdp = await session.page.target().createCDPSession();
      await cdp.send('Network.enable');
      await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
      if (throttle) {
        await cdp.send('Network.emulateNetworkConditions', {
          offline: false, latency: 150, downloadThroughput: 1.44e6 / 8,
          uploadThroughput: 675e3 / 8,
        });
      }
      const urls = new Map();
      const wire = new Map();
      cdp.on('Network.requestWillBeSent', (e) => urls.set(e.requestId, e.request.url));
      cdp.on('Network.loadingFinished', (e) => wire.set(e.requestId, e.encodedDataLength));
      // The page's own clock starts at navigation: when it first runs the game, and when the
      // canvas first holds a picture of it.
      await session.page.evaluateOnNewDocument(() => {
        window.quenly2Times = {};
        const watch = () => {
          if (document.body?.dataset.state === 'running' && !window.quenly2Times.running) {
            window.quenly2Times.running = performance.now();
            requestAnimationFrame(() => requestAnimationFrame(() => {
              window.quenly2Times.picture = performance.now();
            }));
          }
          if (!window.quenly2Times.running) requestAnimationFrame(watch);
        };
        requestAnimationFrame(watch);
      });
      const port = server.address().port;
      const start = nowSeconds();
      await open(session, `http://127.0.0.1:${port}/`);
      const over = await waitFor(session, showsGameOverText, 300);
      const gameOver = nowSeconds() - start;
      if (!over) throw new Error('no game-over screen in 300 s');
      await sleep(0.5);
      const times = await evaluate(session, () => window.quenly2Times);
      const files = [];
      for (const [id, bytes] of wire) {
        const url = new URL(urls.get(id));
        files.push({name: url.pathname.slice(1) || 'index.html', bytes});
      }
      files.sort((a, b) => b.bytes - a.bytes);
      return {files, total: files.reduce((sum, f) => sum + f.bytes, 0),
              running: times.running / 1000, picture: times.picture / 1000, gameOver};
    });
  } finally {
    server.closeAllConnections?.();
    server.close();
  }
}

const results = [];
for (let run = 1; run <= runs; ++run) {
  const result = await visit();
  results.push(result);
  console.log(`visit ${run}: ${(result.total / 1000).toFixed(1)} kB on the wire, first picture ` +
              `${result.picture.toFixed(2)} s, game-over screen seen ${result.gameOver.toFixed(2)} s`);
}
results.sort((a, b) => a.picture - b.picture);
const median = results[Math.floor((results.length - 1) / 2)];
console.log(`${site}, the build ${build === 'threads' ? 'with' : 'without'} threads, ` +
            `${throttle ? '1.44 Mbit/s with 150 ms latency' : 'unthrottled'}, empty cache, ` +
            `plain host${runs > 1 ? `, the median of ${runs} visits` : ''}:`);
for (const file of median.files) {
  console.log(`  ${file.name.padEnd(28)} ${(file.bytes / 1000).toFixed(1).padStart(9)} kB`);
}
console.log(`  ${'in all'.padEnd(28)} ${(median.total / 1000).toFixed(1).padStart(9)} kB`);
console.log(`  the game running ${median.running.toFixed(2)} s, its first picture ` +
            `${median.picture.toFixed(2)} s, the game-over screen seen ${
              median.gameOver.toFixed(2)} s after navigation`);
