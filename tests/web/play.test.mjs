// The web game played in Chromium: the opening game-over screen, a click into play with the player
// and its glow in the middle, falling blocks, the score, the page's offline worker registered for
// the game's folder, a block ending the game and a new one.
import assert from 'node:assert/strict';
import test from 'node:test';

import process from 'node:process';

import {
  SITE, canvasPlace, consoleLines, evaluate, inBrowser, keep, nowSeconds, openGame, own, pageWords,
  requestedUrls, shot, sleep, startPlay, step, waitFor,
} from './lib/browser.mjs';
import {
  CONTINUE_BOX, GAME_OVER_SCORE_BOX, PLAY_SCORE_BOX, SCORE_LABEL_BOX, WHOLE, countDifferences,
  countPixels, findBlocks, findPlayer, gameOverScreenFaults, isBlack, isBluish, isGlowBlue,
  isHalfLit, isLit, isPureBlue, isWhite, showsGameOver, showsGameOverText, showsPlay, slopeOf,
  test as pixelIs,
} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

// Some ten blocks a second come down, each in the player's column with a chance of one in nine: a
// player left alone in the middle is hit within seconds. Much longer means a hang.
const GAME_END_SECONDS = 60;
// How many new games a check that a block may spoil is tried in before giving up.
const TRIES = 6;

// Nothing but the player and its own glow near the middle: no block, no block's grey rings.
const aloneInTheMiddle = (picture) =>
  countPixels(picture, {x: 250, y: 250, w: 120, h: 120}, (r, g, b) => isLit(r, g, b) &&
                                                                    !isBluish(r, g, b)) === 0;

// The score can be read when nothing but the score is lit around the top-left corner: no block or
// block glow near it (a block always brings half-lit rings, which text never has).
function showsScoreAlone(picture) {
  let litOutside = 0;
  for (let y = 0; y < 120; ++y) {
    for (let x = 0; x < 110; ++x) {
      const inScore = x >= PLAY_SCORE_BOX.x && x < PLAY_SCORE_BOX.x + PLAY_SCORE_BOX.w &&
                      y < PLAY_SCORE_BOX.y + PLAY_SCORE_BOX.h;
      if (!inScore && pixelIs(picture, x, y, isLit)) ++litOutside;
    }
  }
  return litOutside === 0 && countPixels(picture, PLAY_SCORE_BOX, isHalfLit) === 0;
}

function lowestBlockBottom(picture) {
  return Math.max(-1, ...findBlocks(picture).map((block) => block.y + block.h));
}

// Starts a game from the game-over screen (waiting for the last one to end first) and returns its
// first picture in which the player is alone in the middle; tries new games while blocks crowd
// it, as they may when the picture comes late.
async function startAloneInTheMiddle(session) {
  for (let attempt = 1; attempt <= TRIES; ++attempt) {
    assert.ok(await waitFor(session, showsGameOver, GAME_END_SECONDS), 'the game did not end');
    const first = await startPlay(session);
    assert.ok(first, 'a left click did not start a game');
    if (aloneInTheMiddle(first)) return first;
    keep(session, `crowded-${attempt}`, first);
    console.log(`a block was already near the player in the first picture of game ${attempt}`);
  }
  assert.fail(`in ${TRIES} games blocks were always near the player in the first picture`);
}

test('the game opens on its game-over screen, a click starts play in the middle with the glow, ' +
     'blocks fall, the score shows, a block ends the game and a click starts a new one', async () => {
  await inBrowser('play', async (session) => {
    const server = own(session, await serveFolder(SITE));
    const opening = await step(session, 'opening', async () => {
      await openGame(session, server.url);
      const screen = await waitFor(session, showsGameOverText, 60);
      assert.ok(screen, 'the three lines of the game-over screen never showed');
      keep(session, 'opening', screen);
      console.log(`navigation to the game-over screen: ${
        (screen.seconds - session.navigated).toFixed(2)} s`);
      assert.deepEqual(gameOverScreenFaults(screen), []);
      const words = await pageWords(session);
      assert.equal(words.title, 'Quenly 2');
      // The build the page chose: with threads where the page may have them, without elsewhere.
      const threads = await evaluate(session, () =>
        crossOriginIsolated === true && typeof SharedArrayBuffer === 'function');
      const build = `the build ${threads ? 'with' : 'without'} threads`;
      assert.ok((await consoleLines(session)).some((line) => line.includes(`Quenly 2: ${build}`)),
                `the page did not say it loaded ${build}`);
      if (process.env.QUENLY2_EXPECT_BUILD) {
        assert.equal(build, `the build ${process.env.QUENLY2_EXPECT_BUILD} threads`);
      }
      console.log(`the page loaded ${build}`);
      const place = await canvasPlace(session);
      assert.ok(Math.abs(place.x + 300 - place.viewport.w / 2) <= 0.5,
                `the canvas at x ${place.x} is not centred in the page, ${place.viewport.w} wide`);
      // Nothing moves and nothing is spawned while the game-over screen waits for a click.
      await sleep(0.3);
      const later = await shot(session);
      keep(session, 'opening-later', later);
      assert.equal(countDifferences(screen, later, WHOLE), 0, 'the game-over screen changed');
      // The page asks for nothing but its own files.
      const outside = (await requestedUrls(session)).filter((url) => !url.startsWith(server.url));
      assert.deepEqual(outside, [], 'requests beyond the page\'s own files');
      return screen;
    });

    await step(session, 'first game', async () => {
      const first = await startAloneInTheMiddle(session);
      keep(session, 'first-play-frame', first);
      const player = findPlayer(first);
      assert.ok(player, 'no blue 20 x 20 square');
      assert.deepEqual(player, {x: 300, y: 300});
      assert.equal(countPixels(first, {x: 300, y: 300, w: 20, h: 20}, isPureBlue), 400);
      assert.ok(pixelIs(first, 320, 311, isPureBlue), 'the innermost glow ring is not pure blue');
      assert.ok(pixelIs(first, 320, 310, isBlack), 'the glow\'s unlit cross is lit');
      // The unlit cross of the glow: row 310 and column 310 beside the square, as far as rings
      // reach.
      for (let d = 0; d < 15; ++d) {
        assert.ok(pixelIs(first, 320 + d, 310, isBlack), `row 310 lit at x ${320 + d}`);
        assert.ok(pixelIs(first, 299 - d, 310, isBlack), `row 310 lit at x ${299 - d}`);
        assert.ok(pixelIs(first, 310, 320 + d, isBlack), `column 310 lit at y ${320 + d}`);
        assert.ok(pixelIs(first, 310, 299 - d, isBlack), `column 310 lit at y ${299 - d}`);
      }
      assert.ok(countPixels(first, {x: 285, y: 285, w: 50, h: 50}, isGlowBlue) > 800,
                'the glow rings are missing');
      assert.equal(countPixels(first, {x: 260, y: 260, w: 100, h: 100}, isWhite), 0,
                   'something white near the player');

      // Blocks come in at the top and fall at the starting speed of 200 pixels per second; the
      // lowest bottom edge on screen moves at their speed. A block needs a good second and a
      // quarter to fall from the top to the player, and the speed rises after two seconds of play:
      // the pictures with blocks up to 1.2 s into a game are measured, in a new game if a block
      // ends this one first or fewer than three pictures over a third of a second came (a
      // screenshot takes a good part of a second on a busy machine).
      for (let attempt = 1, start = first; ; ++attempt, start = await startAloneInTheMiddle(session)) {
        let blockAtTop = false;
        let blockOfSpawnSize = false;
        const lowest = [];
        let ended = false;
        for (let age = 0; age < 1.2;) {
          const picture = await shot(session);
          age = picture.seconds - start.seconds;
          if (!showsPlay(picture)) {
            ended = true;
            break;
          }
          for (const block of findBlocks(picture)) {
            blockAtTop ||= block.y <= 100;
            blockOfSpawnSize ||= block.w >= 20 && block.w <= 49 && block.h >= 20 &&
                                 block.h <= 49 && block.x + block.w < 600;
          }
          const bottom = lowestBlockBottom(picture);
          if (age < 1.2 && bottom >= 0) lowest.push([picture.seconds, bottom]);
          keep(session, 'late', picture);
        }
        const span = lowest.length > 0 ? lowest.at(-1)[0] - lowest[0][0] : 0;
        if (ended || lowest.length < 3 || span < 0.3) {
          assert.ok(attempt < TRIES, `in ${TRIES} games the blocks' fall could not be measured`);
          console.log(ended ? 'a block ended the game before the fall was measured'
                            : `only ${lowest.length} pictures with blocks over ${
                                span.toFixed(2)} s in the measured stretch`);
          continue;
        }
        assert.ok(blockAtTop, 'no block came in at the top');
        assert.ok(blockOfSpawnSize, 'no white block of 20 to 49 pixels a side');
        const speed = slopeOf(lowest);
        console.log(`blocks fall at ${speed.toFixed(0)} px/s (${lowest.length} pictures)`);
        assert.ok(speed > 130, `blocks fall too slowly: ${speed} px/s`);
        assert.ok(speed < 320, `blocks fall too fast: ${speed} px/s`);
        break;
      }
    });

    await step(session, 'score', async () => {
      // The score: white text in the top-left corner, and nothing else there. Blocks pass through
      // the corner; wait for a moment without them, in a new game if a block ends this one.
      const deadline = nowSeconds() + 120;
      let scoreAlone = null;
      while (!scoreAlone && nowSeconds() < deadline) {
        const picture = await shot(session);
        if (showsGameOver(picture)) {
          assert.ok(await startPlay(session), 'a left click did not start another game');
        } else if (showsPlay(picture) && showsScoreAlone(picture)) {
          scoreAlone = picture;
        }
      }
      assert.ok(scoreAlone, 'never saw the top-left corner free of blocks');
      keep(session, 'score', scoreAlone);
      assert.ok(countPixels(scoreAlone, PLAY_SCORE_BOX, isWhite) > 50, 'no score in the corner');
    });

    // The page's offline worker, registered once the game runs, for the game's folder alone; the
    // game then plays on beside it (a block ends it and a click starts the next).
    await step(session, 'offline worker', async () => {
      const deadline = nowSeconds() + 60;
      let scope = null;
      while (scope === null) {
        scope = await evaluate(session, async () => {
          const registration = await navigator.serviceWorker.getRegistration();
          return registration?.active ? registration.scope : null;
        });
        if (scope === null && nowSeconds() > deadline) {
          assert.fail('the page registered no service worker within 60 s');
        }
        await sleep(0.1);
      }
      assert.equal(scope, server.url);
    });

    await step(session, 'game over', async () => {
      const hit = await waitFor(session, showsGameOver, GAME_END_SECONDS);
      assert.ok(hit, `the player, left alone in the middle, was not hit within ${
        GAME_END_SECONDS} s`);
      // The text may come a frame after the last play frame; then the screen stands still.
      const over = await waitFor(session, showsGameOverText, 10);
      assert.ok(over, 'the game-over screen lacks its text');
      keep(session, 'game-over', over);
      assert.deepEqual(gameOverScreenFaults(over), []);
      assert.equal(countDifferences(opening, over, CONTINUE_BOX), 0);
      assert.equal(countDifferences(opening, over, SCORE_LABEL_BOX), 0);
      assert.ok(countDifferences(opening, over, GAME_OVER_SCORE_BOX) > 300,
                'the score still reads as at start-up, 0');
      await sleep(0.3);
      const later = await shot(session);
      keep(session, 'game-over-later', later);
      assert.equal(countDifferences(over, later, WHOLE), 0, 'the game-over screen changed');

      const again = await startPlay(session);
      assert.ok(again, 'a left click on the game-over screen did not start a new game');
      keep(session, 'new-game', again);
      assert.deepEqual(findPlayer(again), {x: 300, y: 300}, 'no blue square in the middle');
    });
  });
});
