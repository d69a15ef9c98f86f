// The screen stays on during a game: the page holds a Screen Wake Lock from the start of a game to
// the game-over screen, lets it go there, and asks for it again when it comes back to the front
// during a game (a browser lets a hidden page's lock go), also when the answer to its last request
// was a refusal for the hidden page that came after it was back; a game that stops mid-game lets
// it go too. A browser without a display may refuse its own lock, so the test puts a stand-in for
// navigator.wakeLock into the page before its scripts, which writes down each request and release,
// beside the game's starts and ends as the page hears them.
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  SITE, evaluate, inBrowser, nowSeconds, openGame, own, sleep, startPlay, step, waitFor,
  waitForState,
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
  // window.quenly2AnswerLate(): the next request is answered only once the page comes back to the
  // front, after the page has heard of that, and refused, as a browser refuses a page that was
  // hidden: the answer crosses the page's coming back.
  let late = false;
  const unanswered = [];
  window.quenly2AnswerLate = () => { late = true; };
  const wakeLock = {
    request(type) {
      if (late) {
        late = false;
        log.push('request ' + type);
        return new Promise((resolve, reject) => unanswered.push(reject));
      }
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
    if (document.visibilityState !== 'visible') {
      for (const sentinel of [...held]) letGo(sentinel, 'let go: hidden');
      return;
    }
    log.push('shown');
    setTimeout(() => {
      for (const refuse of unanswered.splice(0)) {
        log.push('refused');
        refuse(new DOMException('The page was hidden.', 'NotAllowedError'));
      }
    });
  });
  addEventListener('quenly2-game', (event) => log.push(event.detail.over ? 'game over' : 'game on'));
  window.quenly2WakeLocks = () => ({held: held.size, log: log.slice()});
})();`;

// Put in before the page's scripts: window.quenly2BreakDrawing() makes the game's next drawing call
// throw, and so the game stop mid-frame as a crash stops it, through the page's own handling of
// what the game throws.
const BREAKABLE = `(() => {
  let broken = false;
  for (const kind of ['WebGLRenderingContext', 'WebGL2RenderingContext']) {
    const methods = window[kind]?.prototype;
    if (!methods) continue;
    for (const name of ['clear', 'drawArrays', 'drawElements']) {
      const real = methods[name];
      methods[name] = function (...args) {
        if (broken) throw new Error('the drawing broke');
        return real.apply(this, args);
      };
    }
  }
  window.quenly2BreakDrawing = () => { broken = true; };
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

// Puts another tab in front of the game's page, runs `whileHidden`, and brings the page back.
async function hideAndShow(session, whileHidden) {
  const other = await session.browser.newPage();
  try {
    await other.bringToFront();
    await whileHidden();
  } finally {
    await session.page.bringToFront();
    await other.close();
  }
}

test('a game holds a screen wake lock, the game-over screen none', async (t) => {
  await inBrowser('awake', async (session) => {
    await session.page.evaluateOnNewDocument(WAKE_LOCK);
    await session.page.evaluateOnNewDocument(BREAKABLE);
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
        await hideAndShow(session, async () => {
          await until(session, 'the hidden page kept its lock', (r) => r.held === 0);
          assert.equal(await evaluate(session, () => document.visibilityState), 'hidden');
        });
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

    await t.test('asked for again when a refusal for the hidden page comes once it is back',
                 () => step(session, 'refused while hidden', async () => {
      let back = null;
      for (let attempt = 1; attempt <= TRIES && !back; ++attempt) {
        await evaluate(session, () => window.quenly2AnswerLate());
        const from = await newGame(session);
        await until(session, 'no wake lock was asked for in play',
                    (r) => r.log.slice(from).includes('request screen'));
        await hideAndShow(session, async () => {
          const deadline = nowSeconds() + 60;
          while (await evaluate(session, () => document.visibilityState) !== 'hidden') {
            assert.ok(nowSeconds() < deadline, 'the page behind another tab was not hidden');
            await sleep(0.05);
          }
        });
        // The refusal, and what followed it: a new request, or the game's end.
        const record = await until(session, 'the refusal did not come once the page was back',
                                   (r) => {
          const log = r.log.slice(from);
          const refused = log.indexOf('refused');
          return refused >= 0 &&
                 (log.length > refused + 1 || log.slice(0, refused).includes('game over'));
        }, GAME_END_SECONDS);
        const log = record.log.slice(from);
        if (log.slice(0, log.indexOf('refused')).includes('game over')) {
          console.log(`a block ended the game before the refusal came (${log.join(', ')}); ` +
                      'again in a new game');
          continue;
        }
        back = log;
      }
      assert.ok(back, `in ${TRIES} games a block ended each before the refusal came`);
      assert.deepEqual(back.slice(0, 5),
                       ['game on', 'request screen', 'shown', 'refused', 'request screen']);
      // The lock it then got is held until the game-over screen.
      assert.ok(await waitFor(session, showsGameOver, GAME_END_SECONDS), 'the game did not end');
      await until(session, 'the lock was not let go on the game-over screen',
                  (r) => r.held === 0 && r.log.at(-1) === 'release');
    }));

    // Last: the page is reloaded for each try, and left with a stopped game.
    await t.test('let go when the game stops mid-game', () => step(session, 'stopped', async () => {
      let stopped = null;
      for (let attempt = 1; attempt <= TRIES && !stopped; ++attempt) {
        if (attempt > 1) {
          await openGame(session, server.url);
          assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
        }
        const from = await newGame(session);
        await until(session, 'no wake lock in play',
                    (r) => r.held === 1 || r.log.slice(from).includes('game over'));
        await evaluate(session, () => window.quenly2BreakDrawing());
        const words = await waitForState(session, ['error']);
        assert.match(words.status, /^The game stopped: the drawing broke\./);
        const record = await until(session, 'the lock was kept after the game stopped',
                                   (r) => r.held === 0);
        const log = record.log.slice(from);
        if (log.includes('game over')) {
          console.log(`a block ended the game before it was stopped (${log.join(', ')}); ` +
                      'again in a new page');
          continue;
        }
        stopped = log;
      }
      assert.ok(stopped, `in ${TRIES} games a block ended each before the game was stopped`);
      assert.deepEqual(stopped, ['game on', 'request screen', 'release']);
    }));
  });
});
