// A player who leaves the game's tab during play and comes back a minute later: the page in the
// background gets no display refreshes and so no frames, and the blocks made meanwhile pass in the
// first frame back, which spans the whole time away. The game is then where it was: play goes on
// with the square where it was left, new blocks fall, a block ends the game and a click starts a
// new one. Played in Chromium, where another tab in front hides the game's as it does for a
// player and gives it no refreshes at all (Firefox gives a hidden tab about one a second, so
// there the game goes on in long frames instead).
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  ENGINE, SITE, consoleLines, evaluate, inBrowser, keep, nowSeconds, openGame, own, pageWords,
  shot, sleep, startPlay, step, waitFor,
} from './lib/browser.mjs';
import {
  findBlocks, findPlayer, showsGameOver, showsGameOverText, showsPlay,
} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

const AWAY_SECONDS = 60;
// How many games may end under a block before the square was seen alone at the start.
const TRIES = 6;

// Nothing near the square in the middle: no block will reach it in the next moment.
const clearAround = (picture) => findBlocks(picture).every((block) =>
  block.y + block.h < 200 || block.x > 400 || block.x + block.w < 200);

test(`after ${AWAY_SECONDS} s in a background tab the game goes on where it was`, async () => {
  assert.equal(ENGINE, 'chromium', 'the test needs a browser that gives a hidden tab no refreshes');
  await inBrowser('away', async (session) => {
    const server = own(session, await serveFolder(SITE));
    await openGame(session, server.url);
    assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');

    await step(session, 'away and back', async () => {
      // Leave during play, at a moment no block is near the square, so that the game is still
      // on when the tab goes to the background; should a block end it all the same in the moment
      // before, the first picture back shows the game-over screen, and it is tried again.
      let back = null;
      for (let away = 1; away <= 3 && !back; ++away) {
        let before = null;
        for (let attempt = 1; attempt <= TRIES && !before; ++attempt) {
          assert.ok(await waitFor(session, showsGameOver, 60), 'the last game did not end');
          const first = await startPlay(session);
          assert.ok(first, 'a click did not start a game');
          if (clearAround(first)) before = first;
        }
        assert.ok(before, `in ${TRIES} games a block was always near the square at the start`);
        keep(session, 'before', before);

        const other = await session.browser.newPage();
        await other.bringToFront();
        const left = nowSeconds();
        const hidden = await evaluate(session, () => document.visibilityState);
        assert.equal(hidden, 'hidden', 'another tab in front did not hide the game\'s page');
        // The page gets no refreshes now: a callback asked for stays waiting.
        const refreshed = await evaluate(session, () => new Promise((done) => {
          requestAnimationFrame(() => done(true));
          setTimeout(() => done(false), 1000);
        }));
        assert.equal(refreshed, false, 'the page in the background still had refreshes');

        await sleep(AWAY_SECONDS - (nowSeconds() - left));
        await session.page.bringToFront();
        await other.close();
        assert.equal(await evaluate(session, () => document.visibilityState), 'visible');
        console.log(`back after ${(nowSeconds() - left).toFixed(1)} s away`);

        // The first picture back, once the page has had two refreshes since: the game's frame,
        // asked for before the tab went to the background, came with the first of them.
        await evaluate(session, () => new Promise((done) => {
          requestAnimationFrame(() => requestAnimationFrame(() => done()));
        }));
        const first = await shot(session);
        keep(session, 'back', first);
        if (showsGameOver(first)) {
          console.log('a block ended the game as the tab went to the background; again');
          continue;
        }
        back = first;
      }
      assert.ok(back, 'in three tries a block ended the game as the tab went to the background');

      // Play, the square where it was, and none of the many blocks made while the page was away
      // on the field.
      assert.ok(showsPlay(back), 'play did not show on coming back');
      assert.deepEqual(findPlayer(back), {x: 300, y: 300}, 'the square moved while away');
      const blocks = findBlocks(back).length;
      console.log(`blocks on the field in the first picture back: ${blocks}`);
      assert.ok(blocks <= 20, `${blocks} blocks on the field: those made while away stayed`);
      const words = await pageWords(session);
      assert.equal(words.state, 'running', `the page says: ${words.status}`);

      // The game goes on by its rules: new blocks fall, one ends the game, a click starts a new
      // one with the square in the middle.
      assert.ok(await waitFor(session, showsGameOver, 120), 'no block ended the game');
      const again = await startPlay(session);
      assert.ok(again, 'a click did not start a new game');
      keep(session, 'again', again);
      assert.deepEqual(findPlayer(again), {x: 300, y: 300});
      const errors = (await consoleLines(session)).filter((line) => line.startsWith('[page error]'));
      assert.deepEqual(errors, [], 'the page reported errors');
    });
  });
});
