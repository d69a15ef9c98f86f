// The game after one visit with no connection, in Chromium: the page registers its own service
// worker, scoped to the game's folder; once it has kept the game's files, the page reloaded with
// the network cut and the host gone shows the game-over screen and plays. Another app beside the
// game on the same host, with its own worker and cache, is left as it was; and once the host is
// back, with a changed page, the next visit shows the changed page. An update that arrives half
// (a download lost, the old page still served, a file the worker cannot get, a host that ignores
// the fingerprints) leaves a whole version to open offline; a host that says nothing or fails
// opens the kept game at once; and two copies of the game in two folders of a host keep each its
// own.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import test from 'node:test';

import {
  ENGINE, SITE, evaluate, inBrowser, nowSeconds, open, openGame, own, sleep, startPlay, step,
  waitFor, waitForState,
} from './lib/browser.mjs';
import {showsGameOverText} from './lib/picture.mjs';
import {fingerprintOf, makeRelease} from './lib/release.mjs';
import {serveFolder} from './lib/server.mjs';

const ONLY_CHROMIUM = {
  skip: ENGINE !== 'chromium' && 'the network is cut through Chromium\'s DevTools protocol',
};

// Another app of the same host, in /other/: a page that registers its worker, and the worker,
// which keeps a file of its own in a cache of its own.
const OTHER = {
  '/other/index.html': {type: 'text/html; charset=utf-8', body: `<!doctype html>
<title>Another app</title>
<script>
navigator.serviceWorker.register('sw.js').then(() => navigator.serviceWorker.ready)
  .then(() => caches.open('other-app')).then((cache) => cache.match('/other/data.txt'))
  .then((kept) => { if (kept) document.title = 'Another app, ready'; });
</script>`},
  '/other/sw.js': {type: 'text/javascript; charset=utf-8', body: `
self.addEventListener('install', (event) => event.waitUntil(caches.open('other-app')
  .then((cache) => cache.put('/other/data.txt', new Response('kept by another app')))));
`},
};

// The patience for anything the browser does by itself: it only catches a hang.
const PATIENCE = 90;

// Waits until `look` in the page gives something other than null, for at most `patience`
// seconds; that.
async function untilWithin(patience, session, what, look, ...args) {
  const deadline = nowSeconds() + patience;
  for (;;) {
    const found = await evaluate(session, look, ...args);
    if (found !== null && found !== undefined) return found;
    if (nowSeconds() > deadline) assert.fail(`${what} within ${patience} s`);
    await sleep(0.2);
  }
}
const until = (...args) => untilWithin(PATIENCE, ...args);

// Every worker registered for the host, by its scope, and what the other app kept.
const hostState = (session) => evaluate(session, async () => {
  const registrations = await navigator.serviceWorker.getRegistrations();
  const cache = (await caches.keys()).includes('other-app') ? await caches.open('other-app') : null;
  const kept = cache ? await cache.match('/other/data.txt') : null;
  return {scopes: registrations.map((each) => each.scope).sort(),
          other: kept ? await kept.text() : null};
});

test('after one visit the game opens and plays with no connection, and touches no other app',
     ONLY_CHROMIUM, async () => {
  await inBrowser('offline', async (session) => {
    const pages = {};
    const options = {under: 'game/', beside: OTHER, pages};
    let server = await serveFolder(SITE, options);
    own(session, server);
    const origin = new URL(server.url).origin;

    await step(session, 'the other app', async () => {
      await open(session, `${origin}/other/index.html`);
      await until(session, 'the other app did not keep its file',
                  () => (document.title === 'Another app, ready' ? true : null));
    });
    const before = await hostState(session);
    assert.deepEqual(before, {scopes: [`${origin}/other/`], other: 'kept by another app'});

    await step(session, 'first visit', async () => {
      await openGame(session, server.url);
      assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
      const scope = await until(session, 'the game registered no worker', async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        return registration?.active ? registration.scope : null;
      });
      assert.equal(scope, server.url, 'the worker\'s scope is not the game\'s folder');
      assert.deepEqual(await hostState(session),
                       {scopes: [...before.scopes, server.url].sort(), other: before.other});
      // Every file the page loaded from its folder is kept: its code, its music and fonts.
      const files = await until(session, 'the game\'s files were not all kept', async (folder) => {
        const loaded = performance.getEntriesByType('resource').map((entry) => entry.name)
            .filter((url) => url.startsWith(folder) && !url.includes('quenly2-sw.js'));
        for (const url of loaded) if (!await caches.match(url)) return null;
        return loaded;
      }, server.url);
      const names = files.map((url) => new URL(url).pathname.split('/').pop());
      for (const file of ['wasm', 'ogg', 'QuenlyLabels-Regular.ttf', 'DelaGothicOne-Score.ttf']) {
        assert.ok(names.some((name) => name.includes(file)), `${file} is not among ${names}`);
      }
    });

    await step(session, 'offline', async () => {
      await session.page.setOfflineMode(true);
      await server.close();
      await open(session, server.url);
      const words = await waitForState(session, ['running', 'error']);
      assert.equal(words.state, 'running', `offline, the page says: ${words.status}`);
      assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen offline');
      assert.ok(await startPlay(session), 'a click did not start a game offline');
      assert.ok(await evaluate(session, () => navigator.serviceWorker.controller !== null),
                'the page was not served by its worker');
    });
    assert.deepEqual(await hostState(session), {scopes: [...before.scopes, server.url].sort(),
                                                other: before.other},
                     'the other app\'s worker or cache changed');

    await step(session, 'back online, a changed page', async () => {
      const page = fs.readFileSync(path.join(SITE, 'index.html'), 'utf8');
      // The game names its window, which sets the page's title: the change is a line of its own.
      const changed = '<meta name="quenly2-test" content="a changed page">';
      assert.match(page, /<\/title>/);
      pages['index.html'] = page.replace('</title>', `</title>${changed}`);
      server = own(session, await serveFolder(SITE, {...options, port: server.port}));
      await session.page.setOfflineMode(false);
      await openGame(session, server.url);
      assert.equal(await evaluate(session, () =>
        document.querySelector('meta[name=quenly2-test]')?.content ?? null), 'a changed page',
                   'the page came from the cache while the host could give it');
      assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
    });
  });
});

// The release after the built one: the same game, its code changed (see lib/release.mjs). Made
// once, for the tests that update the game; gone when they end.
let laterRelease = null;
function secondRelease() {
  if (!laterRelease) {
    laterRelease = makeRelease(SITE, '2');
    process.on('exit', () => fs.rmSync(laterRelease, {recursive: true, force: true}));
  }
  return laterRelease;
}
// Each release's code by its fingerprint: what tells which release a page ran.
const CODE = 'quenly2-nothreads.wasm';
const codeOf = (site) => fingerprintOf(path.join(site, CODE));

// A plain host (no isolation headers, so the game without threads) with the game in a folder and a
// page of its own outside it, where a player's tab goes when it leaves the game: a new worker
// waiting to take over does so once no page of the game is open.
const ELSEWHERE = {'/elsewhere.html': {type: 'text/html; charset=utf-8',
                                       body: '<!doctype html><title>Elsewhere</title>'}};
const PLAIN_HOST = {isolation: false, under: 'game/', beside: ELSEWHERE};
// What the page of the game without threads loads from its folder, by fingerprint.
const LOADED = ['quenly2-nothreads.js', 'quenly2-nothreads.wasm', 'quenly2.ogg',
                'QuenlyLabels-Regular.ttf', 'DelaGothicOne-Score.ttf'];
// What a phone needs to put the game on its home screen: the manifest and the icons.
const HOME_SCREEN = ['quenly2.webmanifest', 'quenly2.png', 'quenly2-192.png', 'quenly2-512.png'];

// The address of the game's worker once it serves the game alone: none installing or waiting
// (asked from a page of the game, or of its host outside the game's folder).
const settledWorker = (session, scope) =>
  until(session, 'the game\'s worker did not settle', async (url) => {
    const registration = await navigator.serviceWorker.getRegistration(url);
    const active = registration?.active;
    if (!active || active.state !== 'activated' || registration.installing ||
        registration.waiting) {
      return null;
    }
    return active.scriptURL;
  }, scope);

// A first visit: the game runs, and its worker has kept it.
async function firstVisit(session, url) {
  await openGame(session, url);
  assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
  await settledWorker(session, url);
}

// Has the browser look for a new worker of the game now, as it does on a visit, and waits until
// it has installed it or given up; whether a new worker waits to take over. The patience is long:
// Chromium was seen to hold its first update check of a session back until about a minute after
// it started, whatever the page asked.
const UPDATE_PATIENCE = 240;
async function updateTried(session, scope) {
  await evaluate(session, (url) => {
    window.quenly2Update = null;
    navigator.serviceWorker.getRegistration(url).then(async (registration) => {
      await registration.update().catch(() => {});
      for (;;) {
        const worker = registration.installing;
        if (!worker || !['parsed', 'installing'].includes(worker.state)) break;
        await new Promise((done) => worker.addEventListener('statechange', done, {once: true}));
      }
      window.quenly2Update = {waiting: registration.waiting !== null};
    });
  }, scope);
  return (await untilWithin(UPDATE_PATIENCE, session, 'the browser did not look for a new worker',
                            () => window.quenly2Update)).waiting;
}

// The player's tab leaves the game for another page of the host; a new worker that waited takes
// over.
async function leaveGame(session, scope) {
  await open(session, new URL('/elsewhere.html', scope).href);
  await settledWorker(session, scope);
}

// Cuts the network and closes the host: Chromium's offline mode cuts the page's requests but not
// the worker's own, which would still reach the host.
async function cutOff(session, server) {
  await session.page.setOfflineMode(true);
  await server.close();
}

// Each file the page loaded from the game's folder by fingerprint, fetched again (through the
// worker) and hashed: {name, fingerprint, digest}, the digest's first 16 hexadecimal digits or
// what went wrong; and the status of each file of HOME_SCREEN.
const loadedFiles = (session, folder, homeScreen) => evaluate(session, async (at, names) => {
  const hex = (buffer) => Array.from(new Uint8Array(buffer),
                                     (byte) => byte.toString(16).padStart(2, '0')).join('');
  const urls = [...new Set(performance.getEntriesByType('resource').map((entry) => entry.name))]
      .filter((url) => url.startsWith(at) && new URL(url).searchParams.has('v'));
  const files = [];
  for (const url of urls) {
    const file = {name: url.slice(at.length).split('?')[0],
                  fingerprint: new URL(url).searchParams.get('v')};
    try {
      const response = await fetch(url);
      const digest = hex(await crypto.subtle.digest('SHA-256', await response.arrayBuffer()));
      file.digest = response.status === 200 ? digest.slice(0, 16) : `HTTP ${response.status}`;
    } catch (error) {
      file.digest = error.message;
    }
    files.push(file);
  }
  const plain = {};
  for (const name of names) {
    plain[name] = await fetch(name).then((response) => response.status, (error) => error.message);
  }
  return {files, plain};
}, folder, homeScreen);

// Opens the game at `url` with no connection (see cutOff): the page that opens is whole, every
// file it loaded the one its address names, nothing left out, the home screen's files there, its
// code one of `codes` (fingerprints); it shows the game-over screen, and a click plays.
async function expectKeptGame(session, url, codes) {
  session.console.length = 0;
  await open(session, url);
  const words = await waitForState(session, ['running', 'error']);
  assert.equal(words.state, 'running', `offline, the page says: ${words.status}`);
  assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen offline');
  const {files, plain} = await loadedFiles(session, url, HOME_SCREEN);
  for (const name of LOADED) {
    assert.ok(files.some((file) => file.name === name), `the page did not load ${name}`);
  }
  for (const file of files) {
    assert.equal(file.digest, file.fingerprint, `${file.name} is not the file its address names`);
  }
  assert.deepEqual(plain, Object.fromEntries(HOME_SCREEN.map((name) => [name, 200])),
                   'a file of the home screen is not kept');
  const lost = session.console.filter((line) => /could not be downloaded/.test(line));
  assert.deepEqual(lost, [], 'the page went without a file');
  const ran = files.find((file) => file.name === CODE).fingerprint;
  assert.ok(codes.includes(ran), `the code ${ran} opened, not ${codes.join(' or ')}`);
  assert.ok(await startPlay(session), 'a click did not start a game offline');
}

// One visit of the built release, then a visit to the host serving the next one with `serve`'s
// faults, and the player's tab leaving the game; then the game with no connection: whole, and of
// one of the releases that may open (1, 2). A release takes over only once its worker has kept it
// whole: until then the last whole one opens.
const UPDATES = [
  {name: 'a whole update', serve: {}, opens: [2]},
  {name: 'the new script lost on its way to the page',
   serve: {drop: {'quenly2-nothreads.js': 'always'}}, opens: [1]},
  {name: 'the new code lost on its way to the page',
   serve: {drop: {'quenly2-nothreads.wasm': 'always'}}, opens: [1]},
  {name: 'the old page still served after the update (by a host\'s cache)',
   serve: () => ({pages: {'index.html': fs.readFileSync(path.join(SITE, 'index.html'), 'utf8')}}),
   opens: [1]},
  // The page has downloaded the new code whole: a worker may keep it from there.
  {name: 'the new code lost on its way to the worker alone',
   serve: {drop: {'quenly2-nothreads.wasm': 'worker'}}, opens: [1, 2]},
  {name: 'an icon lost on every download', serve: {drop: {'quenly2-512.png': 'always'}},
   opens: [1]},
  // The music is the same in both releases: the new worker takes it from the old one's cache.
  {name: 'the music lost on every download', serve: {drop: {'quenly2.ogg': 'always'}}, opens: [2]},
  {name: 'a host that ignores ?v= and gives the old script at the new one\'s address',
   serve: () => ({damaged: {'quenly2-nothreads.js':
                            fs.readFileSync(path.join(SITE, 'quenly2-nothreads.js'))}}),
   opens: [1]},
];

// Two copies of the game in two folders of one host, the one in b/ updated: each keeps its own
// release, and its worker taking over deletes nothing of the other's.
async function twoCopies(session, later) {
  const host = (second) => ({...PLAIN_HOST, under: 'a/', copies: {'b/': second}});
  let server = own(session, await serveFolder(SITE, host(SITE)));
  const a = server.url;
  const b = new URL('/b/', a).href;
  await firstVisit(session, a);
  await firstVisit(session, b);
  await server.close();
  server = own(session, await serveFolder(SITE, {...host(later), port: server.port}));
  await openGame(session, b);
  assert.ok(await updateTried(session, b), 'the update of b/ did not install');
  await leaveGame(session, b);
  await cutOff(session, server);
  await expectKeptGame(session, b, [codeOf(later)]);
  await expectKeptGame(session, a, [codeOf(SITE)]);
}

// A host that is there but carries nothing, or fails: the kept game opens at once. The patience
// only tells "at once" from a page that waits for the host (tens of seconds); how soon it opens is
// measured by tests/web/measure-offline.mjs.
const BAD_HOST_PATIENCE = 20;
const BAD_HOSTS = [
  {name: 'a host that takes every request and never answers', serve: {hang: ['*']}},
  {name: 'a host that answers 503 to everything', serve: {status: {'*': 503}}},
];

// A browser's first look for a new worker comes about a minute after it starts (see
// updateTried): the hosts that fail go first, while that minute runs.
test('a host that says nothing or fails opens the kept game at once; an update that arrives half ' +
     'leaves a whole release to open offline, in each folder its own', ONLY_CHROMIUM, async (t) => {
  const releases = {1: SITE, 2: secondRelease()};
  assert.notEqual(codeOf(releases[1]), codeOf(releases[2]));
  await inBrowser('offline-updates', async (session) => {
    for (const host of BAD_HOSTS) {
      await t.test(host.name, () => step(session, host.name, async () => {
        await session.page.setOfflineMode(false);
        let server = own(session, await serveFolder(SITE, PLAIN_HOST));
        await firstVisit(session, server.url);
        await server.close();
        server = own(session, await serveFolder(SITE, {...PLAIN_HOST, ...host.serve,
                                                       port: server.port}));
        try {
          await open(session, server.url, BAD_HOST_PATIENCE);
          const words = await waitForState(session, ['running', 'error'], BAD_HOST_PATIENCE);
          assert.equal(words.state, 'running', `the page says: ${words.status}`);
          assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
          assert.ok(await startPlay(session), 'a click did not start a game');
          // Nothing the host said was kept in the game's place.
          await cutOff(session, server);
          await expectKeptGame(session, server.url, [codeOf(SITE)]);
        } finally {
          // A request left hanging would hold the next case's page.
          await server.close();
        }
      }));
    }
    for (const update of UPDATES) {
      await t.test(update.name, () => step(session, update.name, async () => {
        await session.page.setOfflineMode(false);
        let server = own(session, await serveFolder(releases[1], PLAIN_HOST));
        await firstVisit(session, server.url);
        await server.close();
        const faults = typeof update.serve === 'function' ? update.serve() : update.serve;
        server = own(session, await serveFolder(releases[2], {...PLAIN_HOST, ...faults,
                                                             port: server.port}));
        await open(session, server.url);
        await waitForState(session, ['running', 'error']);
        await updateTried(session, server.url);
        await leaveGame(session, server.url);
        await cutOff(session, server);
        await expectKeptGame(session, server.url,
                             update.opens.map((release) => codeOf(releases[release])));
      }));
    }
    await t.test('two copies of the game in two folders of a host, one updated', () =>
      step(session, 'two copies', async () => {
        await session.page.setOfflineMode(false);
        await twoCopies(session, releases[2]);
      }));
  });
});
