// Sound in the page: silence on the game-over screen, the music from the click that starts a game
// on, silence again once a block has ended it. Heard through a tap on everything the page sends to
// its speakers (see SOUND_TAP in lib/browser.mjs).
import assert from 'node:assert/strict';
import test from 'node:test';

import {
  SITE, inBrowser, nowSeconds, openGame, own, shot, sleep, soundLevels, startPlay, step, waitFor,
} from './lib/browser.mjs';
import {showsGameOver, showsGameOverText, showsPlay} from './lib/picture.mjs';
import {serveFolder} from './lib/server.mjs';

// The loudest of the page's audio contexts now (0 when the page has none yet).
async function level(session) {
  const contexts = await soundLevels(session);
  return {
    level: Math.max(0, ...contexts.map((c) => c.level)),
    states: contexts.map((c) => c.state).join(', ') || 'no audio context',
  };
}

// Listens to the page `count` times, a tenth of a second apart (an analyser holds the last 2048
// samples, some 0.04 s); returns the levels heard.
async function listen(session, count) {
  const levels = [];
  for (let i = 0; i < count; ++i) {
    levels.push((await level(session)).level);
    await sleep(0.1);
  }
  return levels;
}

// Waits until the page's sound satisfies `condition`, for at most `seconds` (long: only a hang).
async function waitForSound(session, condition, seconds) {
  const deadline = nowSeconds() + seconds;
  let heard;
  do {
    heard = await level(session);
    if (condition(heard.level)) return heard;
    await sleep(0.02);
  } while (nowSeconds() < deadline);
  return null;
}

test('the music plays during play and is silent on the game-over screen', async () => {
  await inBrowser('sound', async (session) => {
    const server = own(session, await serveFolder(SITE));
    await openGame(session, server.url);
    assert.ok(await waitFor(session, showsGameOverText, 60), 'no game-over screen');

    await step(session, 'before the first click', async () => {
      const levels = await listen(session, 5);
      console.log(`before the first click: ${(await level(session)).states}`);
      assert.ok(levels.every((l) => l === 0), `sound before the first click: ${levels}`);
    });

    for (const game of [1, 2]) {
      await step(session, `game ${game}`, async () => {
        const clicked = nowSeconds();
        assert.ok(await startPlay(session), 'a left click did not start a game');
        const heard = await waitForSound(session, (l) => l > 0.01, 30);
        assert.ok(heard, 'no music within 30 s of the click');
        console.log(`game ${game}: music ${(nowSeconds() - clicked).toFixed(2)} s after the ` +
                    `button went down; audio context ${heard.states}`);
        assert.match(heard.states, /running/);
        // While the game lasts, the music goes on (the track holds no long silence).
        const during = [];
        while (during.length < 10) {
          const [heardNow] = await listen(session, 1);
          if (!showsPlay(await shot(session))) break;
          during.push(heardNow);
        }
        console.log(`game ${game}: level during play ${during.map((l) => l.toFixed(3))}`);
        assert.ok(during.length > 0, 'the game ended as soon as the music was heard');
        assert.ok(during.filter((l) => l > 0.01).length >= during.length / 2,
                  `the music is mostly silent during play: ${during}`);

        assert.ok(await waitFor(session, showsGameOver, 60), 'the game did not end within 60 s');
        // What was mixed before the pause may still be on its way to the speakers.
        const silent = await waitForSound(session, (l) => l === 0, 30);
        assert.ok(silent, 'the music goes on after the game ended');
        const after = await listen(session, 10);
        console.log(`game ${game}: level after the game ended ${after.map((l) => l.toFixed(3))}`);
        assert.ok(after.every((l) => l === 0), `sound on the game-over screen: ${after}`);
      });
    }
  });
});
