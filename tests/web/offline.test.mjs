// The game after one visit with no connection, in Chromium: the page registers its own service
// worker, scoped to the game's folder; once it has kept the game's files, the page reloaded with
// the network cut and the host gone shows the game-over screen and plays. Another app beside the
// game on the same host, with its own worker and cache, is left as it was; and once the host is
// back, with a changed page, the next visit shows the changed page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';

import {
  ENGINE, SITE, evaluate, inBrowser, nowSeconds, open, openGame, own, sleep, startPlay, step,
  waitFor, waitForState,
} from './lib/browser.mjs';
import {showsGameOverText} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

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

// Waits until `look` in the page gives something other than null; that.
async function until(session, what, look, ...args) {
  const deadline = nowSeconds() + PATIENCE;
  for (;;) {
    const found = await evaluate(session, look, ...args);
    if (found !== null && found !== undefined) return found;
    if (nowSeconds() > deadline) assert.fail(`${what} within ${PATIENCE} s`);
    await sleep(0.2);
  }
}

// Every worker registered for the host, by its scope, and what the other app kept.
const hostState = (session) => evaluate(session, async () => {
  const registrations = await navigator.serviceWorker.getRegistrations();
  const cache = (await caches.keys()).includes('other-app') ? await caches.open('other-app') : null;
  const kept = cache ? await cache.match('/other/data.txt') : null;
  return {scopes: registrations.map((each) => each.scope).sort(),
          other: kept ? await kept.text() : null};
});

test('after one visit the game opens and plays with no connection, and touches no other app',
     {skip: ENGINE !== 'chromium' && 'the network is cut through Chromium\'s DevTools protocol'},
     async () => {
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
