// Where the page is served from: a host that sends the cross-origin isolation headers, a plain host
// through the page's own service worker, a plain host without it (the page says why it cannot run),
// and a file opened straight from the disk (the page says it must be served).
import assert from 'node:assert/strict';
import test from 'node:test';
import path from 'node:path';
import process from 'node:process';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {
  SITE, evaluate, inBrowser, open, openGame, own, pageWords, sleep, startPlay, step, waitFor,
  waitForState,
} from './lib/browser.mjs';
import {findPlayer, showsGameOverText} from './lib/picture.mjs';
import {runServeScript, serveFolder} from './lib/server.mjs';

const SOURCE_DIR = process.env.QUENLY2_SOURCE_DIR ??
                   path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// The page runs the game: the game-over screen, and a click into play.
async function expectTheGameRuns(session) {
  assert.equal(await evaluate(session, () => crossOriginIsolated), true,
               'the page is not cross-origin isolated');
  assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
  const play = await startPlay(session);
  assert.ok(play, 'a left click did not start a game');
  assert.deepEqual(findPlayer(play), {x: 300, y: 300}, 'no blue square in the middle');
}

// The page shows words, not a game, and stays so: no reloading over and over.
async function expectWords(session, pattern) {
  const words = await waitForState(session, ['error', 'running']);
  assert.equal(words.state, 'error', `the page went on to "${words.state}": ${words.status}`);
  assert.match(words.status, pattern);
  const navigations = session.console.filter((line) => line.startsWith('[navigated]')).length;
  await sleep(1);
  assert.equal(session.console.filter((line) => line.startsWith('[navigated]')).length,
               navigations, 'the page went on reloading');
  assert.equal((await pageWords(session)).state, 'error');
  console.log(`the page says: ${words.status}`);
}

test('the page runs where it can and says why where it cannot', async (t) => {
  await inBrowser('hosting', async (session) => {
    await t.test('a host with the isolation headers (serve.mjs, as ./play web runs it)', () =>
      step(session, 'headers', async () => {
        const server = own(session, await runServeScript(SOURCE_DIR, SITE));
        await openGame(session, server.url);
        await expectTheGameRuns(session);
      }));

    await t.test('a plain host (serve.mjs --no-isolation), through the service worker', () =>
      step(session, 'service worker', async () => {
        session.console.length = 0;
        const server = own(session, await runServeScript(SOURCE_DIR, SITE, ['--no-isolation']));
        await openGame(session, server.url);
        await expectTheGameRuns(session);
        const loads = session.console.filter((line) => line.startsWith('[navigated]')).length;
        assert.equal(loads, 2, `the page loaded ${loads} times, not once and a reload`);
      }));

    await t.test('a plain host without the service worker', () =>
      step(session, 'no service worker', async () => {
        session.console.length = 0;
        const server = own(session, await serveFolder(SITE, {isolation: false,
                                                             serviceWorker: false}));
        await open(session, server.url);
        await expectWords(session, /cross-origin isolat/i);
        assert.ok(server.requests.some((asked) => asked.serviceWorkerScript && asked.status === 404),
                  'the page asked for no service worker');
      }));

    await t.test('opened as a file', () => step(session, 'file', async () => {
      session.console.length = 0;
      await open(session, pathToFileURL(path.join(SITE, 'index.html')).href);
      await expectWords(session, /must be served/i);
    }));
  });
});
