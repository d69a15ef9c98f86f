// The screen stays on during a game: the page holds a Screen Wake Lock from the start of a game to
// the game-over screen, lets it go there, and asks for it again when it comes back to the front
// during a game (a browser lets a hidden page's lock go). A browser without a display may refuse
// its own lock, so the test puts a stand-in for navigator.wakeLock into the page before its
// scripts, which writes down each request and release, beside the game's starts and ends as the
// page hears them.
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  SITE, evaluate, inBrowser, nowSeconds, openGame, own, sleep, startPlay, step, waitFor,
} from './lib/browser.mjs';
import {showsGameOver, showsGameOverText} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

const WAKE_LOCK = `(() => {
  const log = [];
  const held = new Set();
  const letGo = (sentinel, why) => {
    if (!held.delete(sentinel)) return;
    log.push(why);
    sentinel.dispatchEvent(new Event('release'));
  };
  const wakeLock = {
    request(type) {
      const sentinel = new EventTarget();
      Object.defineProperty(sentinel, 'type', {value: type});
      Object.defineProperty(sentinel, 'released', {get: () => !held.has(sentinel)});
      sentinel.release = () => { letGo(sentinel, 'release'); return Promise.resolve(); };
      log.push('request ' + type);
      held.add(sentinel);
      return Promise.resolve(sentinel);
    },
  };
  Object.defineProperty(Navigator.prototype, 'wakeLock', {configurable: true, get: () => wakeLock});
  // As a browser does, a hidden page's locks go. Its coming back is written down before the page
  // hears of it.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') log.push('shown');
    else for (const sentinel of [...held]) letGo(sentinel, 'let go: hidden');
  });
  addEventListener('quenly2-game', (event) => log.push(event.detail.over ? 'game over' : 'game on'));
  window.quenly2WakeLocks = () => ({held: held.size, log: log.slice()});
})();`;

// How long a game may take to end by a block (a player left alone is hit within seconds).
const GAME_END_SECONDS = 120;
// How many games a block may end in the middle of a check before the test gives up.
const TRIES = 6;

const locks = (session) => evaluate(session, () => window.quenly2WakeLocks());

// Waits until the page's record satisfies `condition`; the record then.
async function until(session, what, condition, seconds = 60) {
  const deadline = nowSeconds() + seconds;
  for (;;) {
    const record = await locks(session);
    if (condition(record)) return record;
    if (nowSeconds() > deadline) {
      assert.fail(`${what} within ${seconds} s: ${JSON.stringify(record)}`);
    }
    await sleep(0.05);
  }
}

// Starts a game from the game-over screen; the length of the record before it.
async function newGame(session) {
  assert.ok(await waitFor(session, showsGameOver, GAME_END_SECONDS), 'the game did not end');
  await until(session, 'the page did not hear of the game-over screen',
              (r) => r.log.lastIndexOf('game over') > r.log.lastIndexOf('game on'));
  const from = (await locks(session)).log.length;
  assert.ok(await startPlay(session), 'a click did not start a game');
  return from;
}

test('a game holds a screen wake lock, the game-over screen none', async (t) => {
  await inBrowser('awake', async (session) => {
    await session.page.evaluateOnNewDocument(WAKE_LOCK);
    const server = own(session, await serveFolder(SITE));
    await openGame(session, server.url);
    assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');

    await t.test('none on the opening game-over screen, one through a game, none once it ended',
                 () => step(session, 'a game', async () => {
      const opening = await until(session, 'the page did not hear of the game-over screen',
                                  (r) => r.log.includes('game over'));
      assert.deepEqual(opening, {held: 0, log: ['game over']});
      const from = await newGame(session);
      const playing = await until(session, 'no wake lock was asked for in play',
                                  (r) => r.log.length > from + 1);
      assert.deepEqual(playing.log.slice(from, from + 2), ['game on', 'request screen']);
      assert.ok(await waitFor(session, showsGameOver, GAME_END_SECONDS), 'the game did not end');
      const ended = await until(session, 'the lock was not let go on the game-over screen',
                                (r) => r.log.at(-1) !== 'request screen' &&
                                       r.log.slice(from).includes('game over'));
      assert.deepEqual(ended.log.slice(from), ['game on', 'request screen', 'game over', 'release']);
      assert.equal(ended.held, 0);
    }));

    await t.test('asked for again when the page comes back to the front during a game',
                 () => step(session, 'back to the front', async () => {
      let back = null;
      for (let attempt = 1; attempt <= TRIES && !back; ++attempt) {
        const from = await newGame(session);
        await until(session, 'no wake lock in play',
                    (r) => r.held === 1 || r.log.slice(from).includes('game over'));
        const other = await session.browser.newPage();
        try {
          await other.bringToFront();
          await until(session, 'the hidden page kept its lock', (r) => r.held === 0);
          assert.equal(await evaluate(session, () => document.visibilityState), 'hidden');
        } finally {
          await session.page.bringToFront();
          await other.close();
        }
        // What came first once the page was shown again: the page's request, or the game's end.
        const record = await until(session, 'neither a request nor the game\'s end followed the ' +
                                   'page\'s coming back', (r) => {
          const log = r.log.slice(from);
          const shown = log.indexOf('shown');
          return shown >= 0 && (log.length > shown + 1 || log.slice(0, shown).includes('game over'));
        }, GAME_END_SECONDS);
        const log = record.log.slice(from);
        if (log.slice(0, log.indexOf('shown')).includes('game over')) {
          console.log(`a block ended the game before the page came back (${log.join(', ')}); ` +
                      'again in a new game');
          continue;
        }
        back = log;
      }
      assert.ok(back, `in ${TRIES} games a block ended each before the check was done`);
      assert.deepEqual(back.slice(0, 5),
                       ['game on', 'request screen', 'let go: hidden', 'shown', 'request screen']);
      // Back on the game-over screen, the lock goes.
      assert.ok(await waitFor(session, showsGameOver, GAME_END_SECONDS), 'the game did not end');
      await until(session, 'the lock was not let go on the game-over screen',
                  (r) => r.held === 0 && r.log.at(-1) === 'release');
    }));
  });
});
