// Measures a repeat visit to the web game when its host fails, by hand (never by the tests:
// timings depend on the machine and its load): headless Chromium visits the game once from a plain
// host (the build without threads) and its offline worker keeps it; the tab goes to another page of
// the host; then the host is gone (closed, and the network cut), or takes every request and never
// answers, or answers 503 to everything, and the game is opened again. Prints, for each, the
// seconds from the start of the navigation to the game-over screen with its three lines of text.
//
//   node tests/web/measure-offline.mjs [--runs N] [SITE]
//
// SITE is build-web/site by default. --runs N (1): visits of each kind, each in a new browser, with
// the median printed last.
import path from 'node:path';
import process from 'node:process';

import {
  SITE, evaluate, inBrowser, nowSeconds, open, openGame, sleep, waitFor,
} from './lib/browser.mjs';
import {showsGameOverText} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';
import {commandLine} from './lib/measuring.mjs';

const {args, option} = commandLine();
const runs = Number(option('--runs', '1'));
if (process.env.QUENLY2_BROWSER && process.env.QUENLY2_BROWSER !== 'chromium') {
  console.error('measure-offline.mjs measures in Chromium, whose network it cuts');
  process.exit(2);
}
const site = path.resolve(args[0] ?? SITE);

const ELSEWHERE = {'/elsewhere.html': {type: 'text/html; charset=utf-8',
                                       body: '<!doctype html><title>Elsewhere</title>'}};
const HOST = {isolation: false, under: 'game/', beside: ELSEWHERE};
// Each way the host fails: what it serves once the game is kept, and what is done to the network.
const KINDS = [
  {name: 'host gone', serve: null},
  {name: 'host that never answers', serve: {hang: ['*']}},
  {name: 'host answering 503', serve: {status: {'*': 503}}},
];

async function visit(kind) {
  const servers = [];
  try {
    return await inBrowser('measure-offline', async (session) => {
      let server = await serveFolder(site, HOST);
      servers.push(server);
      await openGame(session, server.url);
      if (!await waitFor(session, showsGameOverText, 120)) throw new Error('no game-over screen');
      // The worker has kept the game, and nothing of it is installing.
      for (let tries = 0; ; ++tries) {
        const kept = await evaluate(session, async () => {
          const registration = await navigator.serviceWorker.getRegistration();
          return registration?.active?.state === 'activated' && !registration.installing &&
                 !registration.waiting;
        });
        if (kept) break;
        if (tries > 1200) throw new Error('the game\'s worker did not keep it within 2 minutes');
        await sleep(0.1);
      }
      await open(session, new URL('/elsewhere.html', server.url).href);
      await server.close();
      if (kind.serve) {
        server = await serveFolder(site, {...HOST, ...kind.serve, port: server.port});
        servers.push(server);
      } else {
        await session.page.setOfflineMode(true);
      }
      const start = nowSeconds();
      await open(session, server.url);
      const over = await waitFor(session, showsGameOverText, 60);
      if (!over) throw new Error(`${kind.name}: no game-over screen within 60 s`);
      return over.seconds - start;
    });
  } finally {
    for (const server of servers) await server.close();
  }
}

const results = {};
for (const kind of KINDS) {
  results[kind.name] = [];
  for (let run = 1; run <= runs; ++run) {
    const seconds = await visit(kind);
    results[kind.name].push(seconds);
    console.log(`${kind.name}, visit ${run}: the game-over screen seen ${seconds.toFixed(2)} s ` +
                'after navigation');
  }
}
console.log(`${site}, the build without threads, a repeat visit to a plain host${
  runs > 1 ? `, the median of ${runs} visits` : ''}: the game-over screen seen`);
for (const kind of KINDS) {
  const sorted = [...results[kind.name]].sort((a, b) => a - b);
  const median = sorted[Math.floor((sorted.length - 1) / 2)];
  console.log(`  ${kind.name.padEnd(26)} ${median.toFixed(2).padStart(6)} s after navigation`);
}
