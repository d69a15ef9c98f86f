// Where the page is served from: a host that sends the cross-origin isolation headers gets the
// game with threads; a plain host gets the game without threads at once, with no reload, also once
// the page's offline worker serves it (the worker adds no headers); a frame
// inside another site's page runs it too, takes its keys after a click into it and scrolls nothing
// around it; a page whose files cannot be prepared, and a file opened straight from the disk, say
// so; a start that traps once starts again, and one that traps twice says so.
import assert from 'node:assert/strict';
import http from 'node:http';
import test from 'node:test';
import path from 'node:path';
import process from 'node:process';
import {fileURLToPath, pathToFileURL} from 'node:url';

import {
  CLICK_SECONDS, SITE, consoleLines, evaluate, inBrowser, keep, nowSeconds, open, openGame, own,
  pageWords, sleep, startPlay, step, waitFor, waitForState,
} from './lib/browser.mjs';
import {decodePng} from './lib/png.mjs';
import {findPlayer, showsGameOver, showsGameOverText, showsPlay} from './lib/picture.mjs';
import {runServeScript, serveFolder} from './lib/server.mjs';

const SOURCE_DIR = process.env.QUENLY2_SOURCE_DIR ??
                   path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

const BUILD_LINE = /^\[log\] Quenly 2: the build (with|without) threads/;

// Which build the page said it loaded: "with" or "without" threads.
async function buildLoaded(session, lines = null) {
  const line = (lines ?? await consoleLines(session)).find((each) => BUILD_LINE.test(each));
  assert.ok(line, 'the page did not say which build it loaded');
  return BUILD_LINE.exec(line)[1];
}

// The page runs the game: the game-over screen, and a click into play with the square in the
// middle; the page loaded once, with no reload.
async function expectTheGameRuns(session, threads) {
  assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
  const play = await startPlay(session);
  assert.ok(play, 'a left click did not start a game');
  assert.deepEqual(findPlayer(play), {x: 300, y: 300}, 'no blue square in the middle');
  assert.equal(await buildLoaded(session), threads);
  assert.equal(await evaluate(session, () => crossOriginIsolated), threads === 'with');
  const loads = session.console.filter((line) => line.startsWith('[navigated]')).length;
  assert.equal(loads, 1, `the page loaded ${loads} times, not once`);
}

// A page of another site (another origin: another port, and "localhost" for "127.0.0.1") with the
// game in a frame in the middle of a long text, as a blog or a game portal shows it.
function serveOuterPage(gameUrl) {
  const page = `<!doctype html><html><head><meta charset="utf-8"><title>A blog</title></head>
<body style="margin:0;font:16px sans-serif">
<p style="height:40px;margin:0">A post about a small game.</p>
<iframe id="game" src="${gameUrl}" width="700" height="850" style="border:0;display:block"
  allow="autoplay; fullscreen"></iframe>
<p style="height:3000px">More words below the game, enough to scroll.</p>
</body></html>`;
  const server = http.createServer((request, response) => {
    response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store'});
    response.end(page);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => {
        server.closeAllConnections?.();
        server.close(() => done());
      }),
    }));
  });
}

test('the page runs where it can and says why where it cannot', async (t) => {
  await inBrowser('hosting', async (session) => {
    await t.test('a host with the isolation headers (serve.mjs, as ./play web runs it)', () =>
      step(session, 'headers', async () => {
        const server = own(session, await runServeScript(SOURCE_DIR, SITE));
        await openGame(session, server.url);
        await expectTheGameRuns(session, 'with');
      }));

    await t.test('a plain host (serve.mjs --no-isolation): the game without threads, no reload', () =>
      step(session, 'plain host', async () => {
        session.console.length = 0;
        const server = own(session, await runServeScript(SOURCE_DIR, SITE, ['--no-isolation']));
        await openGame(session, server.url);
        await expectTheGameRuns(session, 'without');
        // The page's offline worker, for the game's folder, adds nothing to the host's answers:
        // the next visit, served by it, is no more cross-origin isolated and loads the game
        // without threads again, at once.
        const deadline = nowSeconds() + 60;
        let scope = null;
        while (scope === null) {
          assert.ok(nowSeconds() < deadline, 'the page registered no service worker within 60 s');
          await sleep(0.1);
          scope = await evaluate(session, async () => {
            const registration = await navigator.serviceWorker.getRegistration();
            return registration?.active ? registration.scope : null;
          });
        }
        assert.equal(scope, server.url);
        session.console.length = 0;
        await openGame(session, server.url);
        assert.ok(await evaluate(session, () => navigator.serviceWorker.controller !== null),
                  'the page was not served by its worker');
        await expectTheGameRuns(session, 'without');
      }));

    await t.test('inside a frame of another site\'s page', () =>
      step(session, 'frame', async () => {
        session.console.length = 0;
        const game = own(session, await serveFolder(SITE, {host: 'localhost'}));
        const outer = own(session, await serveOuterPage(game.url));
        await open(session, outer.url);
        const page = session.page;
        const frameOf = () => page.frames().find((frame) => frame.url().startsWith(game.url));
        const deadline = nowSeconds() + 90;
        let state = '';
        while (state !== 'running' && nowSeconds() < deadline) {
          state = await frameOf()?.evaluate(() => document.body?.dataset.state).catch(() => '');
          assert.notEqual(state, 'error', 'the game in the frame says it cannot run');
          await sleep(0.05);
        }
        assert.equal(state, 'running', 'the game in the frame never ran');
        const frame = frameOf();
        // Where the frame's canvas lies on the outer page.
        const place = await page.evaluate(() => {
          const box = document.getElementById('game').getBoundingClientRect();
          return {x: box.x, y: box.y};
        });
        const inFrame = await frame.evaluate(() => {
          const box = document.getElementById('canvas').getBoundingClientRect();
          return {x: box.x, y: box.y, w: box.width, h: box.height, threads: crossOriginIsolated};
        });
        assert.equal(inFrame.threads, false, 'a frame in a page that is not isolated is isolated');
        assert.deepEqual([inFrame.w, inFrame.h], [600, 600]);
        const canvas = {x: Math.round(place.x + inFrame.x), y: Math.round(place.y + inFrame.y)};
        const frameShot = async () => ({
          ...decodePng(Buffer.from(await page.screenshot(
              {type: 'png', clip: {x: canvas.x, y: canvas.y, width: 600, height: 600}}))),
          seconds: nowSeconds(),
        });
        const waitInFrame = async (condition, seconds) => {
          const end = nowSeconds() + seconds;
          do {
            const picture = await frameShot();
            session.last = picture;
            if (condition(picture)) return picture;
            await sleep(0.005);
          } while (nowSeconds() < end);
          return null;
        };
        assert.ok(await waitInFrame(showsGameOverText, 60), 'no game-over screen in the frame');
        // What the game in the frame tells its page of its games (the "quenly2-game" events the
        // wake lock follows): how many it started, and whether the game-over screen shows. A
        // picture is of the game that the record read after it names: no other game started in
        // between. A block may end a game at any moment, and the pictures alone cannot tell a game
        // from the next, both starting with the square in the middle.
        await frame.evaluate(() => {
          window.quenly2Games = {started: 0, over: true};
          addEventListener('quenly2-game', (event) => {
            if (!event.detail.over) ++window.quenly2Games.started;
            window.quenly2Games.over = event.detail.over;
          });
        });
        const games = () => frame.evaluate(() => window.quenly2Games);
        const untilGames = async (what, condition, seconds) => {
          const end = nowSeconds() + seconds;
          for (;;) {
            const record = await games();
            if (condition(record)) return record;
            assert.ok(nowSeconds() < end, `${what} within ${seconds} s: ${JSON.stringify(record)}`);
            await sleep(0.05);
          }
        };
        // Pictures of the frame until one satisfies `condition`; null once the game ended first.
        const whilePlaying = async (what, condition) => {
          const end = nowSeconds() + 30;
          for (;;) {
            const picture = await frameShot();
            session.last = picture;
            if (condition(picture)) return picture;
            if ((await games()).over) return null;
            assert.ok(nowSeconds() < end, `${what} within 30 s`);
          }
        };

        // A click into the frame starts a game (and gives the frame the keys).
        let heardMusic = false;
        for (let attempt = 1; ; ++attempt) {
          assert.ok(attempt <= 6, 'in 6 games a block ended each before S was seen to work');
          if (attempt > 1) console.log('a block ended the game in the frame mid-check; again');
          await untilGames('the last game did not end', (r) => r.over, 120);
          assert.ok(await waitInFrame(showsGameOver, 60), 'no game-over screen in the frame');
          const before = (await games()).started;
          await page.mouse.move(canvas.x + 300, canvas.y + 300);
          await page.mouse.down();
          await frame.evaluate(() => new Promise((done) =>
            requestAnimationFrame(() => requestAnimationFrame(() => done()))));
          await sleep(CLICK_SECONDS);
          await page.mouse.up();
          await untilGames('a click into the frame did not start a game',
                           (r) => r.started > before, 30);
          const first = await whilePlaying('the game in the frame showed no play', showsPlay);
          // A block that ended the game while the button was still down started another.
          if (!first || (await games()).started !== before + 1) continue;
          keep(session, 'frame-play', first);
          assert.deepEqual(findPlayer(first), {x: 300, y: 300});
          // The click that started the game started the music too, inside the frame. The music
          // pauses when the game ends.
          if (!heardMusic) {
            const until = nowSeconds() + 30;
            let level = 0;
            let ended = false;
            while (level <= 0.01 && !ended && nowSeconds() < until) {
              const contexts = await frame.evaluate(() => window.quenly2Sound());
              level = Math.max(0, ...contexts.map((c) => c.level));
              if (level <= 0.01) {
                ended = (await games()).over;
                await sleep(0.02);
              }
            }
            if (ended) continue;
            assert.ok(level > 0.01, 'no music in the frame after the click that started a game');
            heardMusic = true;
          }
          // S held: the square goes down, and the page around the frame stays where it was.
          let moved = null;
          await page.keyboard.down('s');
          try {
            moved = await whilePlaying('holding S did not move the square in the frame',
                                       (p) => (findPlayer(p)?.y ?? 300) > 340);
          } finally {
            await page.keyboard.up('s');
          }
          if (!moved || (await games()).started !== before + 1) continue;
          const scrolled = await page.evaluate(() => window.scrollY);
          assert.equal(scrolled, 0, 'S scrolled the page around the frame');
          keep(session, 'frame-moved', moved);
          assert.equal(findPlayer(moved).x, 300, 'S moved the square sideways');
          break;
        }
        assert.equal(await buildLoaded(session, await frame.evaluate(() => window.quenly2Console())),
                     'without');
      }));

    await t.test('the files cannot be put where the game opens them', () =>
      step(session, 'files not prepared', async () => {
        session.console.length = 0;
        // The browser's file system refuses every write, as a full one would: the game's own
        // preparation is the first to write.
        const refuse = `(() => {
          let module;
          Object.defineProperty(window, 'Module', {
            configurable: true,
            get: () => module,
            set: (value) => {
              module = value;
              if (value && Array.isArray(value.preRun) && !value.quenly2Refusing) {
                value.quenly2Refusing = true;
                value.preRun.unshift(() => {
                  value.FS.writeFile = () => { throw new Error('no room left on the device'); };
                });
              }
            },
          });
        })();`;
        const server = own(session, await serveFolder(SITE, {inject: [refuse]}));
        await open(session, server.url);
        const words = await waitForState(session, ['error', 'running']);
        assert.equal(words.state, 'error', `the page went on to "${words.state}": ${words.status}`);
        assert.match(words.status, /could not be prepared/);
        assert.match(words.status, /no room left on the device/);
        console.log(`the page says: ${words.status}`);
      }));

    await t.test('the game\'s code traps while it starts: the page starts once more, and no more',
      () => step(session, 'trap at start', async () => {
        // A trap from the first `traps` loads of the tab: the canvas's WebGL, which the game asks
        // for while it starts, raises what WebKitGTK's engine was seen to raise. Each load counts
        // itself in the tab's session storage.
        const trapping = (traps) => `(() => {
          const loads = Number(sessionStorage.getItem('test-loads') || 0) + 1;
          sessionStorage.setItem('test-loads', String(loads));
          if (loads > ${traps}) return;
          const getContext = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (...args) {
            if (this.id === 'canvas') throw new WebAssembly.RuntimeError('Out of bounds memory access');
            return getContext.apply(this, args);
          };
        })();`;
        const loads = () => evaluate(session, () => sessionStorage.getItem('test-loads'));
        for (const {traps, state} of [{traps: 1, state: 'running'}, {traps: 2, state: 'error'},
                                      {traps: 0, state: 'running'}]) {
          session.console.length = 0;
          const server = own(session, await serveFolder(SITE, {inject: [trapping(traps)]}));
          await open(session, server.url);
          // Past a restart's load: the state of the page that loads last.
          const words = await waitForState(session, ['error', 'running']);
          const said = `with ${traps} trap(s) the page went on to "${words.state}": ${words.status}`;
          assert.equal(words.state, state, said);
          assert.equal(await loads(), String(Math.min(traps + 1, 2)), `loads: ${said}`);
          const restarts = (await consoleLines(session)).filter((line) => /starting again/.test(line));
          assert.equal(restarts.length, Math.min(traps, 1), `restarts said: ${said}`);
          if (state === 'running') {
            assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');
            assert.equal(await evaluate(session, () => sessionStorage.getItem('quenly2-restarted')),
                         null, 'the try is still remembered after a clean start');
          } else {
            assert.match(words.status, /^The game stopped: Out of bounds memory access/);
            await sleep(1);
            assert.equal((await pageWords(session)).state, 'error');
            assert.equal(await loads(), '2', 'the page loaded again after the second trap');
          }
          console.log(`${traps} trap(s): ${words.state} after ${await loads()} load(s)`);
        }
      }));

    await t.test('opened as a file', () => step(session, 'file', async () => {
      session.console.length = 0;
      await open(session, pathToFileURL(path.join(SITE, 'index.html')).href);
      const words = await waitForState(session, ['error', 'running']);
      assert.equal(words.state, 'error', `the page went on to "${words.state}": ${words.status}`);
      assert.match(words.status, /must be served/i);
      await sleep(1);
      assert.equal((await pageWords(session)).state, 'error');
      console.log(`the page says: ${words.status}`);
    }));
  });
});
